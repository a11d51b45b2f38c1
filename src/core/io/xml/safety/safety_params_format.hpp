#pragma once
// The group safety-parameters document (read only): root group_safety with
// an optional version attribute and the optional children mstop (text
// element strategy), position (min_limit, max_limit, limit_strategy),
// velocity and effort (min_limit, max_limit). Each text element holds one
// whitespace-separated vector with one entry per module of the group; the
// numbers are TextFormats numbers, the strategies the enums' XML labels,
// exactly. Every schema is strict, except that attributes on the text
// elements are not read.
//
// An absent vector (its element was not in the file) differs from an empty
// one, and so does an absent group from one whose element holds no vector
// (an mstop without strategy, which a sender must refuse). getNumDevices gives the length of the longest present vector, 0 when
// every present vector is empty, -1 when none is present; it checks no
// agreement between lengths, which is the caller's to refuse.
//
//   const auto params = XSchemaBase::readXml(SafetyParamsFormat::GroupSafetyParams::schema(), path);
//
// Schemas are built on first use and shared by every thread.

#include "core/io/xml/util/x_schema.hpp"
#include "core/messages/model_enums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::safety {

struct SafetyParamsFormat {
  using MotionStopStrategy = core::messages::enums::MotionStopStrategy;
  using PositionLimitStrategy = core::messages::enums::PositionLimitStrategy;

  struct Mstop {
    std::optional<std::vector<MotionStopStrategy>> strategy;

    static const util::XSchema<Mstop>& schema();
    std::int32_t getNumDevices() const;
    bool equals(const Mstop& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct Limits {
    std::optional<std::vector<double>> minLimit;
    std::optional<std::vector<double>> maxLimit;

    static const util::XSchema<Limits>& schema();
    std::int32_t getNumDevices() const;
    bool equals(const Limits& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct PositionLimits : Limits {
    std::optional<std::vector<PositionLimitStrategy>> strategy;

    static const util::XSchema<PositionLimits>& schema();
    std::int32_t getNumDevices() const;
    // Of the strategy alone, as the record's value semantics have it.
    bool equals(const PositionLimits& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };

  struct GroupSafetyParams {
    std::string version = "1.0.0";
    std::optional<Mstop> mStop;
    std::optional<PositionLimits> position;
    std::optional<Limits> velocity;
    std::optional<Limits> effort;

    static const util::XSchema<GroupSafetyParams>& schema();
    std::int32_t getNumDevices() const;
    bool equals(const GroupSafetyParams& other) const;
    std::int32_t hashCode() const;
    std::string toString() const;
  };
};

}  // namespace vaxo::core::io::xml::safety

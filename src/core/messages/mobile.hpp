#pragma once
// What a mobile device reports: its GPS fix and its AR tracking. Values the
// device did not report read as NaN; the GPS time stamp is in seconds.

#include "core/messages/model_enum.hpp"

namespace vaxo::core::messages {

struct Mobile {
  Mobile() = delete;

  using ArQuality = enums::ArQuality;

  class GpsFeedback {
   public:
    virtual ~GpsFeedback() = default;
    virtual double getAltitude() const = 0;
    virtual double getHeading() const = 0;
    virtual double getHorizontalAccuracy() const = 0;
    virtual double getLatitude() const = 0;
    virtual double getLongitude() const = 0;
    virtual double getTimestamp() const = 0;
    virtual double getVerticalAccuracy() const = 0;
  };

  class MobileFeedback {
   public:
    virtual ~MobileFeedback() = default;
    virtual double getAltitude() const = 0;
    virtual double getArOrientationW() const = 0;
    virtual double getArOrientationX() const = 0;
    virtual double getArOrientationY() const = 0;
    virtual double getArOrientationZ() const = 0;
    virtual double getArPositionX() const = 0;
    virtual double getArPositionY() const = 0;
    virtual double getArPositionZ() const = 0;
    virtual ArQuality getArQuality() const = 0;
    virtual double getBatteryLevel() const = 0;
  };
};

}  // namespace vaxo::core::messages

/*
 * Builds the info view by binding each part view to its nested part of one root message, then
 * answers reads from there. Texts go through the text cache inherited from the feedback view.
 */
#include "core/messages/nano/nano_info.hpp"

#include "core/messages/nano/nano_conversions.hpp"

namespace vaxo::core::messages::nano {

void NanoNetworkInfo::getDistalIdsInto(std::vector<vaxo::util::UniqueIdentifier>& list) const {
  list.clear();
  // Further ids without a first one are dropped, so the caller gets an empty list; duplicates are
  // kept.
  if (!ethernet_.hasFirstDistalId()) return;
  list.emplace_back(static_cast<std::int64_t>(ethernet_.getFirstDistalId()));
  for (const std::int64_t id : ethernet_.getMoreDistalIds().values()) list.emplace_back(id);
}

// The presence test covers an absent limit, the conversion one without offset.
double NanoSafetyLimits::getMaxPosition() const {
  if (!actuator_.hasMaxPosition()) return kNaN;
  return NanoConversions::toRadiansOrNaN(actuator_.getMaxPosition());
}

double NanoSafetyLimits::getMinPosition() const {
  if (!actuator_.hasMinPosition()) return kNaN;
  return NanoConversions::toRadiansOrNaN(actuator_.getMinPosition());
}

NanoInfo::NanoInfo() : NanoInfo(nullptr) {}

NanoInfo::NanoInfo(RootMessage& root) : NanoInfo(&root) {}

// The base runs first and settles which root message is used, so root() is valid in the
// initialisers below, even for a null argument.
NanoInfo::NanoInfo(RootMessage* wrapped)
    : NanoFeedback(wrapped),
      motorDriverInfo_(root()),
      hardwareInfo_(*this, root().getHardwareInfo()),
      firmwareInfo_(*this, root().getFirmwareInfo()),
      networkInfo_(*this, root().getEthernetInfo()),
      safetyLimits_(root().getSettings().getActuator()),
      remoteServices_(root().getRemoteServices().getCalibrate()),
      imuInfo_(root().getSettings().getImu()),
      gains_(root().getSettings().getActuator()) {}

std::string_view NanoInfo::getFamily() const { return getCachedString(root().getSettings().getName().getFamily()); }

std::string_view NanoInfo::getName() const { return getCachedString(root().getSettings().getName().getName()); }

std::int32_t NanoInfo::getNumErrors() const { return static_cast<std::int32_t>(root().getNumErrors()); }

}  // namespace vaxo::core::messages::nano

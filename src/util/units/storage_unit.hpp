#pragma once
// Units of stored sizes and of time stamps, in their fixed order. No
// operation converts between them.

namespace vaxo::util::units {

enum class StorageUnit { Gigabytes, Megabytes, Kilobytes, Bytes };
enum class TimestampUnit { SECONDS, MILLIS, MICROS, NANOS };

}  // namespace vaxo::util::units

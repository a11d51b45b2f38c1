#pragma once
// The system's power function: x raised to y for IEEE 754 doubles, computed
// exactly as fdlibm 5.3 computes it, so that every build and processor gives
// the same bits (the platform's std::pow does not promise that). Stateless;
// safe on any thread; never fails: every special input has a defined result.
//
//   double cube = FdLibm::Pow::compute(-2.0, 3.0);  // -8.0 exactly

namespace vaxo::util {

class FdLibm {
 public:
  class Pow {
   public:
    static double compute(double x, double y);
  };
};

}  // namespace vaxo::util

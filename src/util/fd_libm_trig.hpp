#pragma once
// The system's sine and cosine: computed exactly as fdlibm 5.3 computes them
// (argument reduction by pi/2 with fdlibm's tables, then its kernel
// polynomials), so that every build and processor gives the same bits. The
// catalogue's rotations and the URDF translation's rpy frames keep the tiny
// residues of angles such as pi and pi/2 (sin(pi) = 1.2246467991473532e-16),
// which glibc may round differently in the last bit. Stateless; safe on any
// thread; never fails: NaN and the infinities give NaN.
//
//   double s = FdLibmTrig::Sin::compute(3.141592653589793);  // 1.2246467991473532e-16

namespace vaxo::util {

class FdLibmTrig {
 public:
  class Sin {
   public:
    static double compute(double x);
  };
  class Cos {
   public:
    static double compute(double x);
  };
};

}  // namespace vaxo::util

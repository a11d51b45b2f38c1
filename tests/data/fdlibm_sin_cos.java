// Writes the reference table of fdlibm's sine and cosine that
// tests/util/fd_libm_trig_test.cpp reads: Java's StrictMath is fdlibm
// 5.3, so its results are the bits our port must give. Run once, from the
// repository root, with a Java 17 runtime:
//
//   java tests/data/fdlibm_sin_cos.java > tests/data/fdlibm_sin_cos.tsv
//
// The inputs are fixed values (the catalogue's angles, the boundaries of
// every reduction branch, special values) and a seeded spread over every
// binade, so the table never changes from one run to the next.

import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;

class FdlibmSinCos {
  static final List<Double> inputs = new ArrayList<>();

  static void add(double x) {
    inputs.add(x);
    inputs.add(-x);
  }

  static void addAround(double x, int steps) {
    double d = x;
    for (int i = 0; i < steps; i++) d = Math.nextDown(d);
    for (int i = 0; i < 2 * steps + 1; i++) {
      add(d);
      d = Math.nextUp(d);
    }
  }

  public static void main(String[] args) {
    add(0.0);
    add(Double.MIN_VALUE);
    add(Double.MIN_NORMAL);
    add(Double.MAX_VALUE);
    add(Double.POSITIVE_INFINITY);
    inputs.add(Double.NaN);
    add(Math.PI);
    add(Math.PI / 2);
    add(Math.PI / 4);
    add(2 * Math.PI);
    add(1e-12);
    add(1e-13);
    add(0x1.0p-27);
    add(0.3);
    add(0.78125);
    add(1e22);
    add(1e300);
    // Multiples of pi/2: the medium reduction's cancellation checks.
    for (int n = 1; n <= 40; n++) addAround(n * (Math.PI / 2), 2);
    // Edges of the branches: |x| <= pi/4, < 3pi/4, <= 2^19 pi/2, large.
    addAround(Double.longBitsToDouble(0x3fe921fb54442d18L), 2);
    addAround(Double.longBitsToDouble(0x4002d97c7f3321d2L), 2);
    addAround(Double.longBitsToDouble(0x413921fb54442d18L), 2);
    addAround(0x1.0p20, 1);
    // Angles a URDF file writes: decimal degrees turned into radians.
    for (int deg = -720; deg <= 720; deg += 5) add(Math.toRadians(deg));
    SplittableRandom random = new SplittableRandom(0x5eed5eedL);
    // Every binade from 2^-30 to 2^1023, a few values each.
    for (int e = -30; e <= 1023; e++) {
      for (int i = 0; i < 2; i++) {
        long mantissa = random.nextLong() & 0x000fffffffffffffL;
        add(Double.longBitsToDouble(((long) (e + 1023) << 52) | mantissa));
      }
    }
    // The range rotations live in, densely.
    for (int i = 0; i < 800; i++) add(random.nextDouble(-10.0, 10.0));
    System.out.println("# fdlibm 5.3 sin and cos reference (Java StrictMath): x, sin(x), cos(x) as IEEE 754 double bit patterns in hex");
    for (double x : inputs) {
      System.out.printf("%016x\t%016x\t%016x%n", Double.doubleToRawLongBits(x),
          Double.doubleToRawLongBits(StrictMath.sin(x)), Double.doubleToRawLongBits(StrictMath.cos(x)));
    }
  }
}

// Writes the reference frames of the hardware catalogue that
// tests/math/kinematics/catalogue_test.cpp reads: each transform built from
// the identity by the catalogue's recipes, with Java's StrictMath (fdlibm
// 5.3) for the sines and cosines, in the catalogue's evaluation order. Run
// once, from the repository root:
//
//   java tests/data/catalogue_frames.java > tests/data/catalogue_frames.tsv

class CatalogueFrames {
  static double[] identity() {
    return new double[] {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  }

  static double[] rotX(double[] m, double a) {
    double c = StrictMath.cos(a), s = StrictMath.sin(a);
    double[] r = {1, 0, 0, 0, c, -s, 0, s, c};
    for (int i = 0; i < 3; i++) for (int j = 0; j < 3; j++) m[i * 4 + j] = r[i * 3 + j];
    return m;
  }

  static double[] rotZ(double[] m, double a) {
    double c = StrictMath.cos(a), s = StrictMath.sin(a);
    double[] r = {c, -s, 0, s, c, 0, 0, 0, 1};
    for (int i = 0; i < 3; i++) for (int j = 0; j < 3; j++) m[i * 4 + j] = r[i * 3 + j];
    return m;
  }

  // T becomes T * Rx(a), products with zero kept.
  static double[] applyRx(double[] m, double a) {
    double c = StrictMath.cos(a), s = StrictMath.sin(a);
    for (int i = 0; i < 3; i++) {
      double p = m[i * 4], b = m[i * 4 + 1], d = m[i * 4 + 2], e = m[i * 4 + 3];
      m[i * 4] = p + b * 0.0 + d * 0.0;
      m[i * 4 + 1] = p * 0.0 + b * c + d * s;
      m[i * 4 + 2] = p * 0.0 + b * (-s) + d * c;
      m[i * 4 + 3] = p * 0.0 + b * 0.0 + d * 0.0 + e;
    }
    return m;
  }

  static double[] product(double[] t, double[] left, double[] right) {
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double sum = 0.0;
        for (int k = 0; k < 3; k++) sum += left[i * 3 + k] * right[k * 3 + j];
        t[i * 4 + j] = sum;
      }
    return t;
  }

  static double[] ry(double a) {
    double c = StrictMath.cos(a), s = StrictMath.sin(a);
    return new double[] {c, 0, s, 0, 1, 0, -s, 0, c};
  }

  static double[] rz(double a) {
    double c = StrictMath.cos(a), s = StrictMath.sin(a);
    return new double[] {c, -s, 0, s, c, 0, 0, 0, 1};
  }

  static double[] translated(double[] m, double x, double y, double z) {
    m[3] = x;
    m[7] = y;
    m[11] = z;
    return m;
  }

  static void print(String name, double[] m) {
    StringBuilder line = new StringBuilder(name);
    for (double v : m) line.append('\t').append(String.format("%016x", Double.doubleToRawLongBits(v)));
    System.out.println(line);
  }

  public static void main(String[] args) {
    final double pi = Math.PI;
    String[] assets = {"Part00", "Part01", "K4HeavyBracket_Left_Inside", "K4HeavyBracket_Left_Outside",
        "K4HeavyBracket_Right_Inside", "K4HeavyBracket_Right_Outside", "Part06_Left", "Part06_Right", "Part08",
        "Part09", "Gripper", "M7LightBracket_Right", "M7LightBracket_Left", "M7HeavyBracket_Inside",
        "M7HeavyBracket_Inside_Flip", "M7HeavyBracket_Outside", "M7HeavyBracket_Outside_Flip", "Part17_Inside",
        "Part17_Outside", "Part19", "Part20", "Part21", "LightRightAngleBracket_55_Right",
        "LightRightAngleBracket_55_Left", "HeavyRightAngleBracket_Inside_55_Right",
        "HeavyRightAngleBracket_Inside_55_Left", "HeavyRightAngleBracket_Outside_55_Right",
        "HeavyRightAngleBracket_Outside_55_Left", "OutputTubeAdapter_Size_55", "InputTubeAdapter_Size_55",
        "InputTubeAdapter_Size_55_To_Size_35", "OutputInlineAdapter_55", "InputInlineAdapter_55", "Part33",
        "K4LightBracket_Left", "K4LightBracket_Right", "Part36", "Part37", "M7", "K4", "K7", "P4", "P7", "P27",
        "M27", "W27", "Phone"};
    System.out.println("# Catalogue transforms from StrictMath: name, then the twelve values row by row as IEEE 754 bit patterns in hex");
    for (String a : assets) {
      double[] m = identity();
      switch (a) {
        case "Part01": applyRx(translated(rotZ(m, pi), 0, 0, 0), pi); break;
        case "M7LightBracket_Left": case "LightRightAngleBracket_55_Left": rotZ(m, pi); break;
        case "HeavyRightAngleBracket_Inside_55_Right": case "HeavyRightAngleBracket_Outside_55_Right":
        case "OutputTubeAdapter_Size_55": applyRx(translated(rotZ(m, pi), 0, 0, 0), pi / 2); break;
        case "HeavyRightAngleBracket_Inside_55_Left": case "HeavyRightAngleBracket_Outside_55_Left":
        case "OutputInlineAdapter_55": case "P27": case "Phone": rotX(m, pi / 2); break;
        case "InputTubeAdapter_Size_55": case "InputTubeAdapter_Size_55_To_Size_35": case "InputInlineAdapter_55":
          rotX(m, -pi / 2); break;
        case "M27": translated(applyRx(m, pi / 2), 0, 0, 0.0575); break;
        default: break;
      }
      print("asset." + a, m);
    }
    print("frame.K4_COM", translated(identity(), -0.0142f, -0.0031f, 0.0165f));
    print("frame.K4_OUTPUT", translated(identity(), 0, 0, 0.03105));
    print("frame.K7_COM", translated(identity(), -0.0145f, -0.0031f, 0.0242f));
    print("frame.K7_OUTPUT", translated(identity(), 0, 0, 0.0451));
    print("frame.M7_COM", translated(identity(), -0.024f, -0.00161f, 0.0256f));
    print("frame.M7_OUTPUT", translated(identity(), 0, 0, 0.051));
    print("frame.P4_COM", translated(identity(), -0.024f, -0.00161f, 0.0165f));
    print("frame.P4_OUTPUT", translated(identity(), 0, 0, 0.034));
    print("frame.P7_COM", translated(identity(), -0.024f, -0.00161f, 0.0256f));
    print("frame.P7_OUTPUT", translated(identity(), 0, 0, 0.0475));
    print("frame.M27_COM", translated(identity(), -0.0268, -0.000357, 0.0349));
    print("frame.M27_OUTPUT", translated(identity(), 0, 0, 0.069));
    print("frame.P27_COM", translated(identity(), -0.0241, -0.0001, 0.0338));
    print("frame.P27_OUTPUT", translated(identity(), 0, 0, 0.067));
    print("frame.W27_COM", product(translated(identity(), 0.015, 0, 0.06503), ry(-pi / 2), rz(pi / 2)));
    print("frame.W27_OUTPUT", product(translated(identity(), 0.06317, 0, 0.067), ry(pi / 2), rz(pi)));
  }
}

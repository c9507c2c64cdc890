// The phone link as a QR code: level M, a quiet border of two modules, drawn as one vector path.
export const QR_BORDER = 2;

export interface QrMatrix {
  /** Modules per side, border included. */
  size: number;
  /** One path of unit squares, one per dark module, already offset by the border. */
  path: string;
}

type Factory = (typeNumber: 0, level: "L" | "M" | "Q" | "H") => {
  addData(data: string, mode?: "Byte"): void;
  make(): void;
  getModuleCount(): number;
  isDark(row: number, col: number): boolean;
};

let encoder: Promise<Factory> | null = null;

/** The encoder, loaded on first use. */
export function loadQrEncoder(): Promise<Factory> {
  encoder ??= import("qrcode-generator").then((m) => ((m as { default?: Factory }).default ?? (m as unknown as Factory)));
  return encoder;
}

export function qrMatrix(factory: Factory, text: string): QrMatrix {
  const qr = factory(0, "M");
  qr.addData(text, "Byte");
  qr.make();
  const n = qr.getModuleCount();
  let path = "";
  for (let row = 0; row < n; row++) {
    for (let col = 0; col < n; col++) if (qr.isDark(row, col)) path += `M${col + QR_BORDER} ${row + QR_BORDER}h1v1h-1z`;
  }
  return { size: n + 2 * QR_BORDER, path };
}

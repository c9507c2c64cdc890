// Where a screenshot question stands, as the status line shows it.
export type ScreenshotStatus = "selecting" | "sending" | "accepted" | "cancelled";

// Build-time settings injected by web/vite.config.ts.
declare const __VELTO_API_BASE__: string;
declare const __VELTO_WEB_BASE__: string;

// Browser entry of the fake shell: installed before page scripts, reachable as window.__VELTO_FAKE__.
import { installFakeShell } from "./fake-shell";

installFakeShell({ label: location.pathname.endsWith("/overlay.html") ? "region" : "main" });

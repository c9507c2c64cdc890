// The REST client of the web UI.
export * from "./client";
export * from "./endpoints";
export { API_URL_KEY, configureApiHost, type ApiHost } from "./config";

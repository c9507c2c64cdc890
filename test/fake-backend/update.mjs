// The update endpoint of the stand-in: GET /v1/desktop/update/{os}/{arch}/{version} answers the
// published release's description (204 while none is published), and the archive is served beside it.
// Tests publish a release with `backend.publishRelease({ version, archive, signature, notes?, pubDate? })`.

const releases = new WeakMap(); // backend state → the published release or null

export function publishRelease(state, release) {
  releases.set(state, release ?? null);
}

function origin(req) {
  return `${req.socket.encrypted ? "https" : "http"}://${req.headers.host}`;
}

export const updateRoutes = [
  [
    "GET",
    "/v1/desktop/update/files/:name",
    ({ state, params }) => {
      const r = releases.get(state);
      if (!r || params.name !== archiveName(r)) return { status: 404, text: "Not Found", headers: { "Content-Type": "text/plain" } };
      return { status: 200, buffer: r.archive, headers: { "Content-Type": "application/gzip", "Content-Length": String(r.archive.length) } };
    },
    { public: true },
  ],
  [
    "GET",
    "/v1/desktop/update/:os/:arch/:current",
    ({ state, req, params }) => {
      const r = releases.get(state);
      if (!r) return { status: 204 };
      const entry = { url: `${origin(req)}/v1/desktop/update/files/${archiveName(r)}`, signature: r.signature };
      return { version: r.version, notes: r.notes, pub_date: r.pubDate, platforms: { [`${params.os}-${params.arch}-tar`]: entry } };
    },
    { public: true },
  ],
];

const archiveName = (r) => `velto-${r.version}.tar.gz`;

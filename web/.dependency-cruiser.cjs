// Import layout of web/src: no import circles, and folders import downward only:
//   app → screens (account, setup, live → practice, overlay, history, documents, settings)
//       → session → prefs → kit → api → native
// Among the screens, live mounts practice, and account, live and practice (which the other screens
// reach into) never import back, so no circle forms between screen folders either.
// Run: npx depcruise src (from web/).
const SCREENS = "(account|setup|live|practice|overlay|history|documents|settings)";
const layer = (folders) => `^src/${folders}/`;

// Each layer with the folders above it, which it must not import.
const LAYERS = [
  { name: "native", from: layer("native"), above: layer("(api|kit|prefs|session|app|styles)") },
  { name: "api", from: layer("api"), above: layer("(kit|prefs|session|app|styles)") },
  { name: "kit", from: layer("kit"), above: layer("(prefs|session|app)") },
  { name: "prefs", from: layer("prefs"), above: layer("(session|app)") },
  { name: "session", from: layer("session"), above: layer("app") },
  { name: "screens", from: layer(SCREENS), above: layer("app") },
];

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      severity: "error",
      comment: "An import circle, between files or through other files.",
      from: {},
      to: { circular: true },
    },
    ...LAYERS.flatMap(({ name, from, above }) => [
      {
        name: `${name}-imports-downward`,
        severity: "error",
        comment: `${name} imports only from the folders below it.`,
        from: { path: from },
        to: { path: above },
      },
    ]),
    {
      name: "screens-not-below-session",
      severity: "error",
      comment: "session, prefs, kit, api and native never import a screen.",
      from: { path: layer("(session|prefs|kit|api|native)") },
      to: { path: layer(SCREENS) },
    },
    {
      name: "practice-not-live",
      severity: "error",
      comment: "The live screen mounts practice; practice never imports the live screen.",
      from: { path: layer("practice") },
      to: { path: layer("live") },
    },
    {
      name: "shared-screens-not-back",
      severity: "error",
      comment: "Other screens reach into account (sign-in again, the tour flag), live (answer ratings) and practice; those never import back.",
      from: { path: layer("(account|live|practice)") },
      to: { path: layer("(setup|history|settings|documents|overlay)") },
    },
    {
      name: "account-imports-no-screen",
      severity: "error",
      comment: "account is the screen the others reach into; it imports no other screen.",
      from: { path: layer("account") },
      to: { path: layer("(setup|live|practice|overlay|history|documents|settings)") },
    },
    {
      name: "setup-not-live",
      severity: "error",
      comment: "Setup hands the session to the live screen through session/, never by importing it.",
      from: { path: layer("setup") },
      to: { path: layer("live") },
    },
  ],
  options: {
    includeOnly: "^src/",
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      extensions: [".ts", ".tsx", ".js", ".mjs", ".css"],
    },
    moduleSystems: ["es6"],
  },
};

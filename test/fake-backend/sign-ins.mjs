// Sign-ins that outlive the stand-in. `make run` starts a new stand-in each time while the program keeps
// its token in the keyring, so the tokens the stand-in issues (and revokes) are kept in a file and
// honoured again by the next one, until they expire.
import { readFileSync, writeFileSync } from "node:fs";

function expired(token, now = Date.now() / 1000) {
  try {
    return JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString()).exp <= now;
  } catch {
    return true;
  }
}

class KeptTokens extends Map {
  constructor(file, entries) {
    super(entries);
    this.file = file;
  }
  save() {
    writeFileSync(this.file, JSON.stringify([...this]), { mode: 0o600 });
  }
  set(token, email) {
    super.set(token, email);
    if (this.file) this.save(); // unset while the constructor fills the map
    return this;
  }
  delete(token) {
    const had = super.delete(token);
    if (had) this.save();
    return had;
  }
  clear() {
    super.clear();
    this.save();
  }
}

// Loads the sign-ins kept in `file` (a missing or unreadable file is an empty one) into the stand-in's
// state and keeps every later change there.
export function keepSignIns(state, file) {
  let saved = [];
  try {
    saved = JSON.parse(readFileSync(file, "utf8"));
  } catch {
    // the first run
  }
  const valid = Array.isArray(saved)
    ? saved.filter((e) => Array.isArray(e) && state.data.users.has(e[1]) && !expired(String(e[0])))
    : [];
  state.tokens = new KeptTokens(file, [...valid, ...state.tokens]);
}

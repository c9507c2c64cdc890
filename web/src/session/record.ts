// The session record setup hands to the live screen: what the server returned when the session was
// created or resumed. The live screen reads the fields it knows; the rest rides along untouched.

export interface LiveSession {
  id: string;
  [key: string]: unknown;
}

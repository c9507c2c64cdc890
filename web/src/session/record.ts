// The session record setup hands to the live screen: what the server returned when the session was
// created or resumed. The live screen reads the fields it knows; the rest rides along untouched.

export interface LiveSession {
  id: string;
  [key: string]: unknown;
}

export interface LiveSessionRecord {
  id: string;
  type?: string;
  title?: string | null;
  language?: string | null;
  answer_language?: string | null;
  auto_answer?: boolean;
  length?: string;
  style?: string;
  video?: boolean;
  [key: string]: unknown;
}

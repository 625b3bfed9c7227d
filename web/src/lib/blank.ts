// Blank is empty: a role, a résumé, a city or a search phrase of only white
// space is not filled in, wherever the page asks. The agent refuses a blank
// role, so the page never takes one for a real value.

/** A text with something besides white space in it. */
export function filled(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

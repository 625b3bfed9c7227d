// Which of the user's résumés on the board fits the profile's role best: the
// one whose title shares the most words with the role (by their stems, so
// "Python-разработчик" fits "разработчика на Python"); ties keep the earlier one,
// which is the board's own order.

function stems(text: string): string[] {
  return (text.toLowerCase().match(/[\p{L}\p{N}+#]+/gu) ?? [])
    .filter((w) => w.length > 1)
    .map((w) => (w.length > 5 ? w.slice(0, w.length - 2) : w));
}

export function pick_resume(titles: string[], role: string): number {
  const want = new Set(stems(role));
  let best = 0;
  let best_score = -1;
  titles.forEach((t, i) => {
    const have = new Set(stems(t));
    let score = 0;
    for (const w of want) if (have.has(w)) score++;
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  });
  return best;
}

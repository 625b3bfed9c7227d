// "ru-RU" date and time formatters with options of their own, each built
// once on first use: toLocaleString with options builds one per call, which
// costs more than drawing the card it is for. First use, not module load, so
// the system's time zone is read when the page needs it.

export function ruFormatter(options: Intl.DateTimeFormatOptions): (at: Date) => string {
  let format: Intl.DateTimeFormat | undefined;
  return (at) => {
    // The locale's own text for a time that is not one, as toLocaleString gives.
    if (Number.isNaN(at.getTime())) return "Invalid Date";
    format ??= new Intl.DateTimeFormat("ru-RU", options);
    return format.format(at);
  };
}

let numbers: Intl.NumberFormat | undefined;

/** A number as toLocaleString("ru-RU") gives it, with one formatter kept for every call. */
export function ruNumber(value: number): string {
  numbers ??= new Intl.NumberFormat("ru-RU");
  return numbers.format(value);
}

// Where the board's search pages look: the area id of each of the profile's
// cities, and the country's own area for remote work. The API, which would
// name them, asks anonymous callers for a captcha, so the ids come first from
// board_areas.json, a table kept from the public sources it names; a city the
// table lacks is asked of the API where that answers, then looked up among
// the regions the site's own search page links, and a city none of them
// knows is handed back unplaced, never searched as the whole country.

import table from './board_areas.json' with { type: 'json' };

export type Country = keyof typeof table.countries;

export interface Area {
  id: string;
  name: string;
}

// Case, "ё", a leading "г." and spacing around dashes do not make another city.
export function city_key(name: string): string {
  return name
    .toLowerCase()
    .replace(/ё/g, 'е')
    .replace(/^\s*г\.\s*/, '')
    .replace(/\s*[-‐–—]\s*/g, '-')
    .replace(/\s+/g, ' ')
    .trim();
}

const BY_KEY = new Map<string, Area>();
for (const cities of Object.values(table.cities)) {
  for (const [name, id] of Object.entries(cities)) BY_KEY.set(city_key(name), { id, name });
}
for (const [alias, name] of Object.entries(table.aliases)) {
  const area = BY_KEY.get(city_key(name));
  if (area) BY_KEY.set(city_key(alias), area);
}

// The board's area ids are one tree for all its country sites, so a city of
// the other country is found too.
export function table_area(city: string): Area | null {
  return BY_KEY.get(city_key(city)) ?? null;
}

export function country_area(country: Country): Area {
  return table.countries[country];
}

export interface Placed {
  areas: Area[];
  unplaced: string[];
}

// Each city placed by the table, else by ask (the API, the search page's links);
// the same area twice is searched once.
export async function place_cities(
  cities: string[],
  ask: (city: string) => Promise<string | null>,
): Promise<Placed> {
  const out: Placed = { areas: [], unplaced: [] };
  const seen = new Set<string>();
  for (const raw of cities) {
    const city = raw.trim();
    if (!city || seen.has(city_key(city))) continue;
    seen.add(city_key(city));
    const id = table_area(city)?.id ?? (await ask(city));
    if (id === null) out.unplaced.push(city);
    else if (!out.areas.some((a) => a.id === id)) out.areas.push({ id, name: city });
  }
  return out;
}

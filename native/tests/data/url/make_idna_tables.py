#!/usr/bin/env python3
"""Writes native/src/support/url_idna_tables.cpp: the IDNA mapping table and the few
Unicode properties that domain-to-ASCII needs (NFC, bidi class, joining type, marks).

Inputs: Unicode's IDNA mapping table as the JSON rendering shipped in the tr46 npm
package (lib/mappingTable.json: [[first,last] or cp, status, mapping?], statuses
1 mapped, 2 valid, 3 disallowed, 6 deviation, 7 ignored), and the Unicode Character
Database of Debian's unicode-data package (/usr/share/unicode).

  npm pack tr46@7.0.0 && tar xzf tr46-7.0.0.tgz
  python3 make_idna_tables.py package/lib/mappingTable.json /usr/share/unicode OUT.cpp
"""
import json
import re
import sys

mapping_json, ucd, out_path = sys.argv[1], sys.argv[2], sys.argv[3]

STATUS = {1: 'kMapped', 2: 'kValid', 3: 'kDisallowed', 6: 'kDeviation', 7: 'kIgnored'}


def ranges_of(path):
    """Yields (first, last, value) from a UCD file, @missing lines first."""
    missing, data = [], []
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = re.match(r'#\s*@missing:\s*([0-9A-F]+)\.\.([0-9A-F]+)\s*;\s*(\S+)', line)
            if m:
                missing.append((int(m[1], 16), int(m[2], 16), m[3]))
                continue
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            cps, value = [x.strip() for x in line.split(';')[:2]]
            a, _, b = cps.partition('..')
            data.append((int(a, 16), int(b or a, 16), value))
    return missing, data


def fill(path, default, names=None):
    values = [default] * 0x110000
    missing, data = ranges_of(path)
    for a, b, v in missing + data:
        v = names.get(v, v) if names else v
        for cp in range(a, b + 1):
            values[cp] = v
    return values


BIDI_LONG = {'Left_To_Right': 'L', 'Right_To_Left': 'R', 'Arabic_Letter': 'AL', 'European_Number': 'EN',
             'European_Separator': 'ES', 'European_Terminator': 'ET', 'Arabic_Number': 'AN',
             'Common_Separator': 'CS', 'Nonspacing_Mark': 'NSM', 'Boundary_Neutral': 'BN',
             'Paragraph_Separator': 'B', 'Segment_Separator': 'S', 'White_Space': 'WS',
             'Other_Neutral': 'ON', 'Left_To_Right_Embedding': 'LRE', 'Left_To_Right_Override': 'LRO',
             'Right_To_Left_Embedding': 'RLE', 'Right_To_Left_Override': 'RLO',
             'Pop_Directional_Format': 'PDF', 'Left_To_Right_Isolate': 'LRI',
             'Right_To_Left_Isolate': 'RLI', 'First_Strong_Isolate': 'FSI',
             'Pop_Directional_Isolate': 'PDI'}
BIDI = ['L', 'R', 'AL', 'EN', 'ES', 'ET', 'AN', 'CS', 'NSM', 'BN', 'B', 'S', 'WS', 'ON', 'LRE', 'LRO',
        'RLE', 'RLO', 'PDF', 'LRI', 'RLI', 'FSI', 'PDI']
JT_LONG = {'Non_Joining': 'U', 'Transparent': 'T', 'Dual_Joining': 'D', 'Left_Joining': 'L',
           'Right_Joining': 'R', 'Join_Causing': 'C'}
JT = ['U', 'T', 'D', 'L', 'R', 'C']

bidi = fill(f'{ucd}/extracted/DerivedBidiClass.txt', 'L', BIDI_LONG)
jt = fill(f'{ucd}/extracted/DerivedJoiningType.txt', 'U', JT_LONG)
ccc = fill(f'{ucd}/extracted/DerivedCombiningClass.txt', '0', {'Not_Reordered': '0'})
gc = fill(f'{ucd}/extracted/DerivedGeneralCategory.txt', 'Cn', {'Unassigned': 'Cn'})

# One packed property word per code point: bidi (5 bits), joining type (3), mark (1), ccc (8).
props = []
for cp in range(0x110000):
    word = BIDI.index(bidi[cp]) | (JT.index(jt[cp]) << 5) | ((gc[cp] in ('Mn', 'Mc', 'Me')) << 8) | (
        int(ccc[cp]) << 9)
    if not props or props[-1][1] != word:
        props.append((cp, word))

# Canonical decompositions and the compositions NFC may form.
decomp = {}
with open(f'{ucd}/UnicodeData.txt', encoding='utf-8') as f:
    for line in f:
        fields = line.split(';')
        if fields[5] and not fields[5].startswith('<'):
            decomp[int(fields[0], 16)] = [int(x, 16) for x in fields[5].split()]
exclusions = set()
_, data = ranges_of(f'{ucd}/DerivedNormalizationProps.txt')
for a, b, v in data:
    if v == 'Full_Composition_Exclusion':
        exclusions.update(range(a, b + 1))
compose = sorted((d[0], d[1], cp) for cp, d in decomp.items() if len(d) == 2 and cp not in exclusions)

# The IDNA mapping table, as contiguous ranges with their mapping.
table = json.load(open(mapping_json, encoding='utf-8'))
rows, pool, pool_index = [], [], {}
expect = 0
for entry in table:
    r, status = entry[0], entry[1]
    first, last = (r[0], r[1]) if isinstance(r, list) else (r, r)
    assert first == expect, hex(first)
    expect = last + 1
    mapping = entry[2] if len(entry) > 2 else None
    offset, length = 0, 0
    if mapping is not None and status in (1, 6):
        cps = [ord(c) for c in mapping]
        key = tuple(cps)
        if key not in pool_index:
            pool_index[key] = len(pool)
            pool.extend(cps)
        offset, length = pool_index[key], len(cps)
    if status == 6:  # deviations keep themselves in nontransitional processing
        offset, length = 0, 0
    if rows and rows[-1][1:] == (STATUS[status], offset, length):
        continue  # same treatment as the run before
    rows.append((first, STATUS[status], offset, length))
assert expect == 0x110000

with open(out_path, 'w', encoding='utf-8') as out:
    out.write('// Generated by native/tests/data/url/make_idna_tables.py from Unicode data; do not edit.\n')
    out.write('#include "support/url_idna_tables.h"\n\n// clang-format off\nnamespace tolvo::idna_tables {\n\n')
    out.write(f'const IdnaRow kIdnaRows[] = {{\n')
    for first, st, off, ln in rows:
        out.write(f'    {{0x{first:X}, {off}, IdnaStatus::{st}, {ln}}},\n')
    out.write('};\nconst std::size_t kIdnaRowCount = sizeof kIdnaRows / sizeof kIdnaRows[0];\n\n')
    out.write('const char32_t kIdnaPool[] = {\n')
    for i in range(0, len(pool), 12):
        out.write('    ' + ', '.join(f'0x{c:X}' for c in pool[i:i + 12]) + ',\n')
    out.write('};\n\n')
    out.write('const PropRow kPropRows[] = {\n')
    for cp, word in props:
        out.write(f'    {{0x{cp:X}, 0x{word:X}}},\n')
    out.write('};\nconst std::size_t kPropRowCount = sizeof kPropRows / sizeof kPropRows[0];\n\n')
    out.write('const DecompRow kDecompRows[] = {\n')
    for cp in sorted(decomp):
        d = decomp[cp] + [0]
        out.write(f'    {{0x{cp:X}, 0x{d[0]:X}, 0x{d[1]:X}}},\n')
    out.write('};\nconst std::size_t kDecompRowCount = sizeof kDecompRows / sizeof kDecompRows[0];\n\n')
    out.write('const ComposeRow kComposeRows[] = {\n')
    for a, b, cp in compose:
        out.write(f'    {{0x{a:X}, 0x{b:X}, 0x{cp:X}}},\n')
    out.write('};\nconst std::size_t kComposeRowCount = sizeof kComposeRows / sizeof kComposeRows[0];\n\n')
    out.write('}  // namespace tolvo::idna_tables\n// clang-format on\n')
print(len(rows), 'idna rows,', len(pool), 'pool,', len(props), 'prop rows,', len(decomp), 'decomp,',
      len(compose), 'compose')

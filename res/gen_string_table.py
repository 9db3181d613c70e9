#!/usr/bin/python3
"""Generates the string-table lookup from strings.tsv."""
import sys


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            nxt = text[i + 1]
            out.append({'n': '\n', 't': '\t', '\\': '\\', 'r': '\r'}.get(nxt, '\\' + nxt))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def cxx_literal(text):
    parts = []
    for ch in text:
        if ch == '"':
            parts.append('\\"')
        elif ch == '\\':
            parts.append('\\\\')
        elif ch == '\n':
            parts.append('\\n')
        elif ch == '\t':
            parts.append('\\t')
        elif ch == '\r':
            parts.append('\\r')
        elif ord(ch) < 0x20 or ord(ch) > 0x7e:
            parts.append('\\U%08X' % ord(ch))
        else:
            parts.append(ch)
    return 'u"' + ''.join(parts) + '"'


def main(source, target):
    entries = {}
    with open(source, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            key, sep, text = line.partition('\t')
            if not sep or not key.isdigit():
                sys.exit(f'{source}:{number}: expected "<id><TAB><text>"')
            if int(key) in entries:
                sys.exit(f'{source}:{number}: id {key} given twice')
            entries[int(key)] = unescape(text)
    lines = ['// Generated from res/strings.tsv by res/gen_string_table.py; edit the table, not this file.',
             '#include "res/string_table.h"', '', 'namespace res {', 'namespace {',
             'const StringEntry table[] = {']
    for key in sorted(entries):
        lines.append(f'    {{{key}, {cxx_literal(entries[key])}}},')
    lines += ['};', '} // namespace', '',
              'std::span<const StringEntry> stringTable()', '{', '    return table;', '}',
              '} // namespace res', '']
    with open(target, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])

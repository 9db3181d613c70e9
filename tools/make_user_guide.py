#!/usr/bin/python3
"""Writes the program's English user guide, DATA/Torva_en.pdf, from its text source.

    make_user_guide.py [ROOT]          writes ROOT/DATA/Torva_en.pdf from ROOT/res/user_guide.txt
    make_user_guide.py check ROOT      fails when the committed guide differs from its source

The source is plain text: "# " a title, "## " a heading, "- " a list item, blank lines between
paragraphs. The PDF uses the standard Helvetica fonts, so it needs no font files; text is
Latin-1.
"""
import os
import sys
import textwrap
import zlib

PAGE_WIDTH, PAGE_HEIGHT = 595, 842  # A4 in points
MARGIN = 60
STYLES = {  # font resource, size, leading, characters per line
    'title': ('F2', 20, 28, 48),
    'heading': ('F2', 13, 20, 70),
    'body': ('F1', 10.5, 14.5, 92),
}


def blocks(text):
    """(style, text, indent) for each paragraph, heading and list item of the source."""
    paragraph = []
    for line in text.splitlines() + ['']:
        stripped = line.strip()
        starts_block = not stripped or stripped.startswith(('#', '- '))
        if starts_block and paragraph:
            yield 'body', ' '.join(paragraph), ''
            paragraph = []
        if stripped.startswith('## '):
            yield 'heading', stripped[3:], ''
        elif stripped.startswith('# '):
            yield 'title', stripped[2:], ''
        elif stripped.startswith('- '):
            yield 'body', stripped[2:], '- '
        elif stripped:
            paragraph.append(stripped)


def escape(text):
    return text.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')


def layout(text):
    """The pages, each a list of (font, size, x, y, line)."""
    pages, page = [], []
    y = PAGE_HEIGHT - MARGIN
    for style, content, bullet in blocks(text):
        font, size, leading, width = STYLES[style]
        if style != 'body':
            y -= leading / 2
        lines = textwrap.wrap(content, width - len(bullet)) or ['']
        for number, line in enumerate(lines):
            if y - leading < MARGIN:
                pages.append(page)
                page, y = [], PAGE_HEIGHT - MARGIN
            y -= leading
            prefix = bullet if number == 0 else ' ' * len(bullet)
            indent = 0 if not bullet or number == 0 else 8
            page.append((font, size, MARGIN + indent, y, prefix + line))
        y -= leading / 3
    pages.append(page)
    return pages


def pdf(pages):
    objects = []  # bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    fonts = {name: add(b'<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>' % base)
             for name, base in (('F1', b'Helvetica'), ('F2', b'Helvetica-Bold'))}
    pages_number = len(objects) + 2 * len(pages) + 1  # after each page's content and page objects
    kids = []
    for number, page in enumerate(pages, 1):
        stream = ['BT']
        for font, size, x, y, line in page:
            stream.append('/%s %g Tf 1 0 0 1 %g %g Tm (%s) Tj' % (font, size, x, y, escape(line)))
        stream.append('/F1 9 Tf 1 0 0 1 %g %g Tm (%d) Tj' % (PAGE_WIDTH / 2, MARGIN / 2, number))
        stream.append('ET')
        data = zlib.compress('\n'.join(stream).encode('latin-1'), 9)
        content = add(b'<< /Length %d /Filter /FlateDecode >>\nstream\n' % len(data) + data + b'\nendstream')
        kids.append(add(b'<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R '
                        b'/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>'
                        % (pages_number, PAGE_WIDTH, PAGE_HEIGHT, content, fonts['F1'], fonts['F2'])))
    add(b'<< /Type /Pages /Kids [%s] /Count %d >>' % (b' '.join(b'%d 0 R' % kid for kid in kids), len(kids)))
    catalog = add(b'<< /Type /Catalog /Pages %d 0 R >>' % pages_number)

    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    out += b'trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, catalog, xref)
    return bytes(out)


def build(root):
    with open(os.path.join(root, 'res', 'user_guide.txt'), encoding='utf-8') as source:
        return pdf(layout(source.read()))


def main(argv):
    if len(argv) > 1 and argv[1] == 'check':
        root = argv[2]
        with open(os.path.join(root, 'DATA', 'Torva_en.pdf'), 'rb') as committed:
            if committed.read() != build(root):
                sys.exit('out of date, run tools/make_user_guide.py')
        return
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    guide = build(root)
    with open(os.path.join(root, 'DATA', 'Torva_en.pdf'), 'wb') as target:
        target.write(guide)


if __name__ == '__main__':
    main(sys.argv)

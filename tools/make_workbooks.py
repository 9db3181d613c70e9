#!/usr/bin/python3
"""Writes the program's workbooks (.xls) from their plain-text sources, and the test workbooks.

    make_workbooks.py data [ROOT]           DATA/Torva_LNG.xls and the parameter-description workbooks
    make_workbooks.py fixtures [ROOT]       the small workbooks of the tests, in tests/workbooks
    make_workbooks.py check ROOT            fails when a committed workbook differs from its sources

Layout shared with the program's reader: the first sheet row holds column titles, records count
from the second row. The language sheet keeps its language names in record 8, icon files in
record 9 and texts from record 10 on (column A key, B string id, C.. one column per language).
A parameter-description sheet holds one record per parameter from record 0 on (A group, B mark,
C number, D.. one description column per language). Each language column has its own check row.
"""
import io
import os
import sys
import tempfile

import xlwt

# The string table's own reading of its escapes, so both read strings.tsv alike.
sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res'))
from gen_string_table import unescape  # noqa: E402

LANGUAGE_SHEET = 'Torva_LNG'
PARAMETER_SHEET = 'Tabelle1'
CHECK_KEYS = ('LANGUAGE_CRC', '0.9', '0,9')
LANGUAGE_NAMES_RECORD = 8
LANGUAGE_FIRST_RECORD = 10
BLANKS = ' \t\n\v\f\r'

FIXTURE_FOLDER = 'tests/workbooks'

PARAMETER_WORKBOOKS = [
    ('res/workbooks/parameters_qen.tsv', 'DATA/ParaInfo doku_VLT_Qen.xls', '0.9'),
    ('res/workbooks/parameters_qen78.tsv', 'DATA/ParaInfo doku_VLT_Qen78.xls', '0.9'),
    ('res/workbooks/parameters_vut.tsv', 'DATA/ParaInfo doku_VLT_Vut.xls', '0.9'),
]


# --- the program's 16-bit check value -------------------------------------------------------

def crc16_words(crc, data):
    """Shift-and-XOR checksum (0x8005) over little-endian words; at most 255 bytes a call."""
    def step(c, word):
        carry = c & 0x8000
        c = (c << 1) & 0xFFFF
        if carry:
            c ^= 0x8005
        return c ^ word

    n = len(data)
    if n <= 0:
        return crc
    if n % 2:
        last, body = data[-1], data[:-1]
    else:
        last, body = data[-2] | (data[-1] << 8), data[:-2]
    for i in range(0, len(body), 2):
        crc = step(crc, body[i] | (body[i + 1] << 8))
    return step(crc, last)


def table_check_value(rows):
    """rows: (key, text) pairs as the program holds them; sorted here as the program sorts."""
    crc = 0
    for key, text in sorted(rows, key=lambda row: row[0].encode('utf-16-be')):
        if key in CHECK_KEYS:
            continue
        data = (key.strip(BLANKS) + text).encode('utf-16-le')
        for offset in range(0, len(data) + 1, 255):
            crc = crc16_words(crc, data[offset:offset + 255])
    return crc


def parameter_key(number):
    # The program keys a description by its number written with one decimal.
    return '%d.0' % number


# --- sources ----------------------------------------------------------------------------------

def read_tsv(path, columns):
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != columns:
                sys.exit(f'{path}:{number}: expected {columns} tab-separated fields')
            rows.append([unescape(field) for field in fields])
    return rows


def language_rows(strings_path, keys_path):
    """[key, id or None, English]: every string-table text, then the keys that are no string text."""
    english = {key: text for key, text in read_tsv(keys_path, 2)}
    rows, seen = [], set()
    for ident, text in sorted(read_tsv(strings_path, 2), key=lambda r: int(r[0])):
        if text and text not in seen:
            seen.add(text)
            rows.append([text, int(ident), english.get(text, text)])
    for key, text in read_tsv(keys_path, 2):
        if key not in seen:
            seen.add(key)
            rows.append([key, None, text])
    return rows


# --- writing ------------------------------------------------------------------------------------

def write_cell(sheet, row, column, value):
    if value is None or value == '':
        return
    sheet.write(row, column, value)


def language_workbook(path, rows, languages, check=True, check_offsets=None, icons=None):
    """rows: [key, id, text per language]; languages: the language names; icons: their icon files."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet(LANGUAGE_SHEET)
    for column, title in enumerate(['Key', 'Id'] + list(languages)):
        sheet.write(0, column, title)
    sheet.write(1, 0, 'Torva language table')
    for column, name in enumerate(languages):
        sheet.write(1 + LANGUAGE_NAMES_RECORD, 2 + column, name)
    for column, icon in enumerate(icons or []):
        write_cell(sheet, 2 + LANGUAGE_NAMES_RECORD, 2 + column, icon)
    sheet_row = 1 + LANGUAGE_FIRST_RECORD
    for row in rows:
        for column, value in enumerate(row):
            write_cell(sheet, sheet_row, column, value)
        sheet_row += 1
    if check:
        sheet.write(sheet_row, 0, 'LANGUAGE_CRC')
        for column in range(len(languages)):
            value = table_check_value([(r[0], r[2 + column] or '') for r in rows if r[0]])
            sheet.write(sheet_row, 2 + column, value + (check_offsets or {}).get(column, 0))
    book.save(path)


def parameter_workbook(path, rows, languages, check_key='0.9', check=True):
    """rows: [group, mark, number (int, or a text as it stands), text per language]."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet(PARAMETER_SHEET)
    for column, title in enumerate(['Group', 'Mark', 'Number'] + list(languages)):
        sheet.write(0, column, title)
    for index, row in enumerate(rows, 1):
        for column, value in enumerate(row):
            write_cell(sheet, index, column, value)
    if check:
        check_row = len(rows) + 1
        sheet.write(check_row, 2, 0.9 if check_key == '0.9' else check_key)
        for column in range(len(languages)):
            table = []
            for row in rows:
                key = parameter_key(row[2]) if isinstance(row[2], int) else row[2]
                if key:
                    table.append((key, row[3 + column] or ''))
            sheet.write(check_row, 3 + column, table_check_value(table))
    book.save(path)


# --- the program's data ------------------------------------------------------------------------

def write_data(root, out_root):
    os.makedirs(os.path.join(out_root, 'DATA'), exist_ok=True)
    rows = language_rows(os.path.join(root, 'res/strings.tsv'), os.path.join(root, 'res/workbooks/language_keys.tsv'))
    language_workbook(os.path.join(out_root, 'DATA/Torva_LNG.xls'), rows, ['English'])
    for source, target, check_key in PARAMETER_WORKBOOKS:
        rows = [['', mark, int(number), text] for number, mark, text in read_tsv(os.path.join(root, source), 3)]
        parameter_workbook(os.path.join(out_root, target), rows, ['English'], check_key)
    return ['DATA/Torva_LNG.xls'] + [target for _, target, _ in PARAMETER_WORKBOOKS]


def check_data(root):
    """Regenerates everything into a scratch folder and compares it with what is committed."""
    with tempfile.TemporaryDirectory() as scratch:
        names = write_data(root, scratch)
        write_fixtures(os.path.join(scratch, FIXTURE_FOLDER))
        names += [os.path.join(FIXTURE_FOLDER, name) for name in sorted(os.listdir(os.path.join(scratch, FIXTURE_FOLDER)))]
        stale = []
        for name in names:
            with open(os.path.join(scratch, name), 'rb') as fresh:
                try:
                    with open(os.path.join(root, name), 'rb') as committed:
                        same = fresh.read() == committed.read()
                except OSError:
                    same = False
            if not same:
                stale.append(name)
    if stale:
        sys.exit('out of date, run tools/make_workbooks.py data and fixtures: ' + ', '.join(stale))


# --- test workbooks -------------------------------------------------------------------------------

FIXTURE_LANGUAGE_ROWS = [
    ['Error2150: General error!', 65150, 'Error2150: General error!', 'Fehler2150: Allgemeiner Fehler!'],
    ['Torva', 57344, 'Torva', 'Torva'],
    ['LANG_ID', 226, 'English', 'Deutsch'],
    ['LANGUAGE_HELP_FILE', 337, 'DATA/Torva_en.pdf', 'DATA/Torva_de.pdf'],
    ['D_UNIT_ANGLE', 175, '\u00b0', '\u00b0'],
    ['D_UNIT_RPM', 476, 'rpm', 'U/min'],
    ['Ready', 57345, 'Ready', 'Bereit'],
    ['Only English', None, 'Only English', ''],
    ['Connection Error', None, 'Connection Error', 'Verbindungsfehler'],
    ['reconnecting ...', None, 'reconnecting ...', 'Verbindung wird wiederhergestellt ...'],
]

FIXTURE_PARAMETER_ROWS = [
    ['', 'B', 12, 'Burner ID\nThe identifier of the burner', 'Brenner-ID'],
    ['', 'b', 13, 'Lower-case mark', 'Kleines Zeichen'],
    ['', 'D', 105, 'Software version', 'Softwareversion'],
    ['', 'B', 0, 'Number zero', 'Nummer null'],
    ['', 'X', 7, 'Unknown mark', 'Unbekanntes Zeichen'],
    ['', '', '', 'No number', 'Keine Nummer'],
]

# Descriptions as the pages read them: a title line, then enumeration entries or index lines.
FIXTURE_TEXT_ROWS = [
    ['', '', 123, 'Fan speed\n1=Low\n2=High', 'L\u00fcfterdrehzahl\n1=Niedrig\n2=Hoch'],
    ['', '', 124, 'Mode\n01=Zero one\n1a=One a\n 2 =Two\n3=Three\n3=Three again\n-1=Minus one\n7= Seven ',
     'Modus\n3=Drei'],
    ['', '', 130, 'Burner valves\nindex 0=Main valve\nIndex 1=-1=Ignition valve|0=closed|1=open\n'
     'index2=Pilot|0=off|1=on\nvalve=no index line\n5=Five',
     'Brennerventile'],
    ['', '', 140, 'Using mode\n0=Off\n1=One\n\n2=Two=second\n-2=Minus two\n32=Last bit\n33=Stop\n4=Never',
     'Betriebsart'],
    ['', '', 141, 'Fuel\n1=Gas\n2=Oil\n3=Dual', 'Brennstoff\n1=Gas\n2=\u00d6l\n3=Zweistoff'],
    ['', '', 150, 'Burner state', 'Brennerzustand'],
    # Bit groups: keys with and without "bit" in any case, one name per variant, a repeated key.
    ['', '', 160, 'Inputs\nbit0=Gas pressure min\nBIT1=Gas pressure max\nBit13=Air pressure\n5 = Flame\n'
     'bit2=Fan;;Damper\nbit3=first\nbit3=second\nbit6=A;B;\nbit7=a;b;c;d;e;f;g;h\nbit12=   ',
     'Eing\u00e4nge'],
    ['', '', 161, 'Burner load', 'Brennerlast'],
]


# The settings dialog's texts in four languages, listed unsorted; one language has a flag.
# The program's own windows in a second language: menu, tabs and the login dialog.
FIXTURE_APP_LANGUAGE_ROWS = [
    ['LANG_ID', 226, 'English', 'Deutsch'],
    ['Torva', 57344, 'Torva', 'Torva'],
    ['Ready', 57345, 'Ready', 'Bereit'],
    ['&File', None, '&File', '&Datei'],
    ['&Help', None, '&Help', '&Hilfe'],
    ['E&xit', None, 'E&xit', '&Beenden'],
    ['Info / Service', 65000, 'Info / Service', 'Info / Kundendienst'],
    ['Parameters', 65001, 'Parameters', 'Parameterliste'],
    ['User:', None, 'User:', 'Benutzer:'],
    ['Password:', None, 'Password:', 'Kennwort:'],
]

# The coupling page in a second language: its column captions, the unit of its load and, in the
# Vut family's descriptions, the using modes of the first fuel.
FIXTURE_COUPLING_LANGUAGE_ROWS = [
    ['LANG_ID', 226, 'English', 'Deutsch'],
    ['Torva', 57344, 'Torva', 'Torva'],
    ['Point', 150, 'Point', 'Punkt'],
    ['Air', 151, 'Air', 'Luft'],
    ['Fuel', 152, 'Fuel', 'Brennstoff'],
    ['VSD', 153, 'VSD', 'FU'],
    ['D_UNIT_PERCENT', 177, '%', 'v.H.'],
]
FIXTURE_COUPLING_PARAMETER_TEXTS = {
    932: 'Betriebsart des ersten Brennstoffs\n0=Modulierend\n1=Einstufig\n2=Zweistufig\n3=Dreistufig',
}

FIXTURE_SETTINGS_LANGUAGES = ['English', 'Deutsch', 'Italiano', 'Fran\u00e7ais']
FIXTURE_SETTINGS_ICONS = ['', 'flag_de.ico', '', '']
FIXTURE_SETTINGS_ROWS = [
    ['Settings', None, 'Settings', 'Einstellungen', 'Impostazioni', 'Param\u00e8tres'],
    ['Languages', 65041, 'Languages', 'Sprachen', 'Lingue', 'Langues'],
    ['Common', 65042, 'Common', 'Allgemein', 'Generale', 'G\u00e9n\u00e9ral'],
    ['&OK', None, '&OK', '&OK', '&OK', '&OK'],
    ['&Cancel', None, '&Cancel', '&Abbrechen', '&Annulla', '&Annuler'],
    ['Choose the language:', None, 'Choose the language:', 'Sprache w\u00e4hlen:', 'Scegliere la lingua:',
     'Choisir la langue :'],
]


def write_damaged(path):
    """A workbook whose first shared string claims rich-text runs and phonetic data that are not
    there; libfreexl 1.0.6 crashes on it."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet(LANGUAGE_SHEET)
    for row in range(400):
        sheet.write(row, 0, 'Damaged text number %d with some length to it' % row)
    data = io.BytesIO()
    book.save(data)
    data = bytearray(data.getvalue())
    sst = data.find(b'\xfc\x00')  # the SST record: id, length, two counts, then the strings
    data[sst + 4 + 8 + 2] = 0xFC  # option flags of the first string (after its length)
    with open(path, 'wb') as f:
        f.write(data)


def write_fixtures(out):
    os.makedirs(out, exist_ok=True)
    two = ['English', 'Deutsch']
    language_workbook(os.path.join(out, 'language_good.xls'), FIXTURE_LANGUAGE_ROWS, two)
    language_workbook(os.path.join(out, 'language_wrong_check.xls'), FIXTURE_LANGUAGE_ROWS, two,
                      check_offsets={0: 1})
    language_workbook(os.path.join(out, 'language_no_check.xls'), FIXTURE_LANGUAGE_ROWS, two, check=False)
    language_workbook(os.path.join(out, 'language_english_only.xls'),
                      [row[:3] for row in FIXTURE_LANGUAGE_ROWS], ['English'])
    blanks = [['Error2150: General error!  ', 65150, 'Error2150: General error!', 'Allgemeiner Fehler (Leerzeichen)'],
              ['Torva', 57344, 'Torva', 'Torva mit Leerzeichen '],
              ['Empty translation', None, 'Empty translation', '']]
    language_workbook(os.path.join(out, 'language_trailing_blanks.xls'), blanks, two)
    language_workbook(os.path.join(out, 'language_settings.xls'), FIXTURE_SETTINGS_ROWS, FIXTURE_SETTINGS_LANGUAGES,
                      icons=FIXTURE_SETTINGS_ICONS)
    language_workbook(os.path.join(out, 'language_app.xls'), FIXTURE_APP_LANGUAGE_ROWS, two)
    parameter_workbook(os.path.join(out, 'parameters_point.xls'), FIXTURE_PARAMETER_ROWS, two, '0.9')
    parameter_workbook(os.path.join(out, 'parameters_comma.xls'), FIXTURE_PARAMETER_ROWS, two, '0,9')
    parameter_workbook(os.path.join(out, 'parameters_texts.xls'), FIXTURE_TEXT_ROWS, two, '0.9')
    language_workbook(os.path.join(out, 'language_coupling.xls'), FIXTURE_COUPLING_LANGUAGE_ROWS, two)
    vut = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res/workbooks/parameters_vut.tsv')
    parameter_workbook(os.path.join(out, 'parameters_vut_two.xls'),
                       [['', mark, int(number), text, FIXTURE_COUPLING_PARAMETER_TEXTS.get(int(number), text)]
                        for number, mark, text in read_tsv(vut, 3)], two, '0.9')
    book = xlwt.Workbook(encoding='utf-8')
    book.add_sheet('Another sheet').write(0, 0, 'nothing here')
    book.save(os.path.join(out, 'wrong_sheet.xls'))
    cells = xlwt.Workbook(encoding='utf-8')
    sheet = cells.add_sheet('Cells')
    for column, value in enumerate([5, 0.9, 123456789012, '0,9', 'Text with blank ', -3.0, 1e300, 2.5, '\u00fcml\u00e4ut \u2713']):
        sheet.write(2, column, value)
    cells.add_sheet('Empty')
    cells.save(os.path.join(out, 'cells.xls'))
    write_damaged(os.path.join(out, 'damaged.xls'))
    with open(os.path.join(out, 'not_a_workbook.xls'), 'wb') as f:
        f.write(b'This is plain text, not a workbook.\n')
    with open(os.path.join(out, 'language_good.xls'), 'rb') as f:
        head = f.read(3000)
    with open(os.path.join(out, 'truncated.xls'), 'wb') as f:
        f.write(head)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) >= 2 and argv[1] == 'data':
        root = argv[2] if len(argv) > 2 else os.path.dirname(here)
        write_data(root, root)
    elif len(argv) >= 2 and argv[1] == 'fixtures':
        root = argv[2] if len(argv) > 2 else os.path.dirname(here)
        write_fixtures(os.path.join(root, FIXTURE_FOLDER))
    elif len(argv) == 3 and argv[1] == 'check':
        check_data(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)

# Writes a data folder for the company deletion tests with python3-dbf
# (/usr/bin/python3):   python3 make_deletion_folder.py DRIVE_C_FOLDER
# Under KORVO/DATOS: company 01 (tables VLINI, VLEMP with memo, index files,
# the older-format VLOLD with a .DBT memo, the calendar VLCAL that no file
# definition names, with memo and index), company 02, files that only look
# like company 01's, images and duplicates of several companies. A VLEMP01.DBF
# also lies in KORVO itself, outside the data folder.
# With "old" as second argument company 01's VLINI is of the older format
# (a .DBT memo, no .FPT) and not a table our engine can open.
import datetime, dbf, os, sys

root = sys.argv[1]
old = len(sys.argv) > 2 and sys.argv[2] == 'old'
data = os.path.join(root, 'KORVO', 'DATOS')
for d in (data, os.path.join(data, 'IMG'), os.path.join(data, 'DUP')):
    os.makedirs(d, exist_ok=True)

def table(folder, name, spec, rows, kind):
    t = dbf.Table(os.path.join(folder, name), spec, dbf_type=kind, codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()

def raw(folder, name, content):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(content)

company = 'I_EMPRESA C(40); I_EJERCIC C(4); I_NOTAS M'
if old:
    raw(data, 'VLINI01.DBF', b'\x83 not a table the engine opens')
    raw(data, 'VLINI01.DBT', b'old memo blocks')
else:
    table(data, 'VLINI01.DBF', company, [('TALLERES ROVIRA SL', '2024', 'notas')], 'fp')
raw(data, 'VLINI01.NT2', b'older index of the company table')
table(data, 'VLEMP01.DBF', 'E_CODIGO C(6); E_NOMBRE C(30); E_NOTAS M',
      [('000001', 'JUAN PEREZ', 'memo uno'), ('000002', 'ANA GIL', 'memo dos')], 'fp')
raw(data, 'VLEMP01.CDX', b'compound index bytes')
raw(data, 'VLEMP01.NT1', b'older index bytes')
table(data, 'VLOLD01.DBF', 'O_CODIGO C(6); O_TEXTO M', [('A', 'antiguo')], 'db3')
table(data, 'VLCAL01.DBF', 'C_FECHA D; C_NOMBRE C(30); C_NOTAS M',
      [(datetime.date(2024, 1, 6), 'REYES', 'fiesta')], 'fp')
raw(data, 'VLCAL01.CDX', b'calendar index bytes')

table(data, 'VLINI02.DBF', company, [('PANADERIA SOLER', '2023', '')], 'fp')
table(data, 'VLEMP02.DBF', 'E_CODIGO C(6)', [('000009',)], 'db3')
raw(data, 'VLEMP02.CDX', b'index of company 02')
table(data, 'VLCAL02.DBF', 'C_FECHA D; C_NOMBRE C(30)', [(datetime.date(2023, 5, 1), 'TRABAJO')], 'db3')
# Names that only begin or end like company 01's.
raw(data, 'VLEMP012.DBF', b'company 012')
raw(data, 'VLEMP01X.DBF', b'not a company file')
raw(data, 'VLEMP01.BAK', b'a copy the user keeps')
raw(data, 'VLINI01.TXT', b'notes of the user')
raw(data, 'VLOTR01.DBF', b'file of a definition after the gap')
raw(os.path.join(root, 'KORVO'), 'VLEMP01.DBF', b'outside the data folder')

img = os.path.join(data, 'IMG')
raw(img, 'VLabc$Z001$$1.JPG', b'image 1 of company 01')
raw(img, 'VLxyz$Z001$$', b'image of company 01 without extension')
raw(img, 'VLab$Z001$$2.JPG', b'two characters only')
raw(img, 'VLabc$Z002$$1.JPG', b'image of company 02')
raw(img, 'VLabc$Z0011$$.JPG', b'image of company 0011')
raw(img, 'QFabc$Z001$$1.JPG', b'image of another product')

dup = os.path.join(data, 'DUP')
raw(dup, 'VLDUP01.DIR', b'Empresa    TALLERES ROVIRA SL\r\nEjercicio  2024\r\nHora       10-15-00\r\n'
                        b'Ficheros\r\nVLINI01.DBF 1234\r\nEmpresa    OTRA\r\n')
raw(dup, 'VLDUP01.Z01', b'duplicate volume 1')
raw(dup, 'VLDUP012.DIR', b'Empresa    TALLERES ROVIRA SL\r\nEjercicio  2024\r\n')
raw(dup, 'VLDUP02.DIR', b'Empresa    PANADERIA SOLER\r\nEjercicio  2023\r\n')
raw(dup, 'QFDUP01.DIR', b'Empresa    TALLERES ROVIRA SL\r\nEjercicio  2024\r\n')

# Builds the company-directory test folder with python3-dbf (/usr/bin/python3):
#   python3 make_companies.py OUT
# Company tables VLINI<n>.DBF: 01 (start date of the exercise), 123 (exercise
# as text), 05 (neither field), 07 (not a table at all); files whose part after
# the prefix is 1, AB or 0123 are not companies. VLACU05.DBF and VLACU123.DBF
# are access tables (user letter, group).
import datetime, dbf, os, sys
out = sys.argv[1] if len(sys.argv) > 1 else '.'

def table(name, spec, rows):
    t = dbf.Table(os.path.join(out, name), spec, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()

table('VLINI01.DBF', 'I_EMPRESA C(40); I_INI_EJER D',
      [('TALLERES ROVIRA SL', datetime.date(2024, 1, 1))])
table('VLINI123.DBF', 'I_EMPRESA C(40); I_EJERCIC C(4)', [('PANADERIA SOLER', '2023')])
table('VLINI05.DBF', 'I_EMPRESA C(40)', [('SIN EJERCICIO SA',)])
for stem in ('VLINI1', 'VLINIAB', 'VLINI0123'):
    table(stem + '.DBF', 'I_EMPRESA C(40); I_EJERCIC C(4)', [('NO ES EMPRESA', '2020')])
with open(os.path.join(out, 'VLINI07.DBF'), 'wb') as f:
    f.write(b'this is not a table')
table('VLACU05.DBF', 'A_CODIGO C(1); A_GRUPO C(20)', [('A', 'ADMIN'), ('X', 'sin Acceso')])
table('VLACU123.DBF', 'A_CODIGO C(1); A_GRUPO C(20)', [('X', 'CONTABLES')])

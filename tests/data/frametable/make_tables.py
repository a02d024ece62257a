# Builds the framework-table test folder with python3-dbf (/usr/bin/python3):
#   VLNOM01.DBF  company file 1 of company 01, text in code page 850;
import dbf, sys, os
out = sys.argv[1] if len(sys.argv) > 1 else '.'
rows = [
    ('000030', 'GARCIA', 12.5),
    ('000010', 'LOPEZ', 3.0),
    ('000020', 'GARBANZO', 7.25),
    ('000050', 'GARCIA LUIS', 1.0),
    ('000040', 'MU\u00d1OZ', 99.0),
]
t = dbf.Table(os.path.join(out, 'VLNOM01.DBF'), 'CODIGO C(6); NOMBRE C(30); IMPORTE N(10,2)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in rows:
    t.append(r)
t.close()

#   BRISEL.DBF   the program's users table in the data root (file 0).
users = dbf.Table(os.path.join(out, 'BRISEL.DBF'), 'U_CODIGO C(10); U_NOMBRE C(30); U_CLAVE C(30)',
                  dbf_type='db3', codepage='cp850')
users.open(dbf.READ_WRITE)
for r in [('C', 'CARMEN', 'x'), ('A', 'ANTONIO', 'y'), ('N', 'NU\u00d1EZ', 'z')]:
    users.append(r)
users.close()

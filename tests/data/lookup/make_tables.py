# Builds the code lookup test folder with python3-dbf (/usr/bin/python3):
#   WBCLI01.DBF  clients of company 01: number, company, contact, seller, comment.
import dbf, sys, os
out = sys.argv[1] if len(sys.argv) > 1 else '.'
rows = [
    (120, 'TALLERES GIL', 'ANA GIL', 2, 'paga a 30 dias'),
    (15, 'ALMACENES SOL', 'PEDRO SOL', 1, 'cliente antiguo'),
    (300, 'MUEBLES RIVAS', 'JUAN RIVAS', 2, ''),
]
t = dbf.Table(os.path.join(out, 'WBCLI01.DBF'),
              'C_NUMERO N(6,0); C_EMPRESA C(30); C_NOMBRE C(30); C_NUM_VEN N(2,0); C_COMENTAR C(40)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in rows:
    t.append(r)
t.close()

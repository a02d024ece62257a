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

#   WBSEC01.DBF  sections: departments are the sections 0, 100 ... 900.
t = dbf.Table(os.path.join(out, 'WBSEC01.DBF'), 'S_NUMERO N(3,0); S_NOMBRE C(30)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in [(0, 'GENERAL'), (100, 'ALIMENTACION'), (120, 'BEBIDAS'), (300, 'LIMPIEZA'), (900, 'VARIOS')]:
    t.append(r)
t.close()

#   WBART01.DBF  articles and WBARA01.DBF their alternate codes.
t = dbf.Table(os.path.join(out, 'WBART01.DBF'),
              'A_CODIGO C(13); A_DESCRIP C(30); A_REF_PROV C(15); A_COMENTAR C(40)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in [('ART001', 'TORNILLO 5MM', 'PR-77', 'caja de 100'), ('ART002', 'TUERCA 5MM', 'PR-78', '')]:
    t.append(r)
t.close()
t = dbf.Table(os.path.join(out, 'WBARA01.DBF'), 'D_CODIGO C(13); D_CODADI C(20)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('ART002', '8412345678905'))
t.close()

#   PDUSP01.DBF  the users of company 01 (MUNDAR keeps them per company).
t = dbf.Table(os.path.join(out, 'PDUSP01.DBF'), 'NUM_USUAR N(6,0); EMP_USUAR C(30); COMENTARI C(40)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in [(7, 'LAURA PONS', 'turno de tarde'), (12, 'MARC VIDAL', '')]:
    t.append(r)
t.close()

#   WBVEN01.DBF  sellers; the clients above belong to sellers 1 and 2.
t = dbf.Table(os.path.join(out, 'WBVEN01.DBF'), 'V_NUMERO N(2,0); V_NOMBRE C(30)',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in [(1, 'PEDRO MARTIN'), (2, 'ROSA COLL')]:
    t.append(r)
t.close()

# Builds the listing-run test tables with python3-dbf (/usr/bin/python3):
#   CLIENTES.DBF  seven customers in three zones (A: 3, B: 2, C: 2).
import dbf, sys, os, datetime
out = sys.argv[1] if len(sys.argv) > 1 else '.'
rows = [
    ('0001', 'ANA', 'A', 10.00, datetime.date(2020, 1, 5)),
    ('0002', 'BENITO', 'A', 20.00, datetime.date(2020, 2, 6)),
    ('0003', 'CARLA', 'A', -30.50, datetime.date(2020, 3, 7)),
    ('0004', 'DAVID', 'B', 40.00, datetime.date(2021, 4, 8)),
    ('0005', 'ELENA', 'B', 1234.50, datetime.date(2021, 5, 9)),
    ('0006', 'FELIX', 'C', 60.00, datetime.date(2022, 6, 10)),
    ('0007', 'GLORIA', 'C', 70.00, datetime.date(2022, 7, 11)),
]
t = dbf.Table(os.path.join(out, 'CLIENTES.DBF'),
              'CODIGO C(4); NOMBRE C(20); ZONA C(2); IMPORTE N(10,2); ALTA D',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
for r in rows:
    t.append(r)
t.close()

#   PEDIDOS.DBF   orders: two of customer 0001, one of 0003, none of the others.
o = dbf.Table(os.path.join(out, 'PEDIDOS.DBF'), 'CODCLI C(4); ARTICULO C(10); FECHA D',
              dbf_type='db3', codepage='cp850')
o.open(dbf.READ_WRITE)
for r in [('0003', 'TORNILLO', datetime.date(2020, 3, 1)),
          ('0001', 'MARTILLO', datetime.date(2020, 1, 5)),
          ('0001', 'SIERRA', datetime.date(2020, 1, 6))]:
    o.append(r)
o.close()

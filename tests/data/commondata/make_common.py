# Writes the tables that all payroll companies of an older data root share,
# with python3-dbf (/usr/bin/python3), for manual runs and the tests:
#   make_common.py ROOT [--folder=STORED] [COMPANY ...]
# ROOT is the data root (C:\KORVO\ as a folder). Each user's last company is
# one of COMPANY (default 01) in the data folder STORED, kept as the older
# series stores folders: without its drive (default \KORVO\DATOS\).
# Written: the users table VELMORA.DBF, the access levels VLACC.DBF, the
# correspondence groups VLGEF.DBF and one keyboard macro VLMV01.MCR.
import datetime, os, struct, sys

import dbf


def scramble(text):
    # The older series' password scramble: a self-inverse substitution of the
    # printable characters (ROT47); other bytes pass unchanged.
    return ''.join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in text)


def table(root, name, spec, rows):
    t = dbf.Table(os.path.join(root, name), spec, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def users(root, folder, companies):
    spec = ('U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); U_FECHA D; U_CAM_FE C(1); U_ICONOS C(18); '
            'U_CACOL_TX C(8); U_CACOL_FO C(8); U_CICOL_TX C(8); U_CICOL_FO C(8); U_E_MAIL C(60); '
            'U_S_SMTP C(60); U_U_SMTP C(60); U_CL_SMTP C(60); U_S_POP3 C(60); U_U_POP3 C(60); U_CL_POP3 C(60); '
            'U_NOMIMP C(80); U_IM_COL C(1); U_IDLIS N(2,0); U_MEMBR C(1); U_PAUTA C(1); '
            'U_NOMIMP_2 C(80); U_IM_COL_2 C(1); U_IDLIS_2 N(2,0); U_MEMBR_2 C(1); U_PAUTA_2 C(1); '
            'U_FMTRERN C(21); U_FMTCHQN C(21); U_FCHEQ_I N(1,0); U_FCHEQ_B N(3,0); U_FMTCFLC C(21); '
            'U_FMTRECR C(21); U_EMPRESA C(2); U_SUBDAT C(60); U_IDPROG N(1,0)')
    first = companies[0]
    second = companies[1] if len(companies) > 1 else first
    today = datetime.date(2024, 1, 15)
    # X is the supervisor; A works on the first company, B on the second; C
    # never opened a company.
    rows = [
        ('X', 'SUPERVISOR', scramble('admin'), today, 'S', '', '', '', '', '', '',
         '', '', '', '', '', '', '', '', 1, '', '', '', '', 0, '', '',
         '', '', 0, 0, '', '', first, folder, 1),
        ('A', 'ANA PUIG', scramble('Nomina24'), today, 'N', 'AB0102', 'FF000008', '00FF8000', '', '',
         'ana@example.com', 'smtp.example.com', 'ana', scramble('correo'), '', '', '',
         'IMPRESORA NOMINAS', 'N', 1, 'S', 'N', 'IMPRESORA 2', 'N', 1, 'N', 'N',
         'RERN01', 'RECN01', 1, 2, 'FLCO01', 'RERN01', first, folder, 1),
        ('B', 'BERTA SOLE', scramble('clau'), None, 'N', '', '', '', '', '', '',
         '', '', '', '', '', '', '', '', 2, '', '', '', '', 0, '', '',
         '', '', 0, 0, '', '', second, folder, 2),
        ('C', 'CONSULTA', '', None, 'N', '', '', '', '', '', '',
         '', '', '', '', '', '', '', '', 1, '', '', '', '', 0, '', '',
         '', '', 0, 0, '', '', '', '', 1),
    ]
    table(root, 'VELMORA.DBF', spec, rows)


def access_levels(root):
    # Groups of three digits of an operation and one permission digit.
    table(root, 'VLACC.DBF', 'A_NOMBRE C(30); A_ACCESO C(240)',
          [('ADMINISTRACION', '30513052'), ('CONSULTA', '3051')])


def correspondence_groups(root):
    table(root, 'VLGEF.DBF', 'G_USUARIO C(1); G_GRUPO N(2,0); G_NOMBRE C(30); G_DESTINO C(30); G_ASUNTO C(100)',
          [('A', 1, 'TRABAJADORES', 'E_MAIL', 'NOMINA DEL MES'),
           ('B', 2, 'GESTORIA', 'E_MAIL', 'DOCUMENTACION')])


def macros(root):
    # 20-byte records: four little-endian 32-bit values and four unread bytes.
    def record(a, b, c, d):
        return struct.pack('<4I', a, b, c, d) + b'\0' * 4
    with open(os.path.join(root, 'VLMV01.MCR'), 'wb') as f:
        f.write(record(65, 0, 1, 2) + record(66, 0, 1, 2) + record(0, 0, 0, 0))


def main():
    if len(sys.argv) < 2 or sys.argv[1] in ('-h', '--help'):
        print('usage: make_common.py ROOT [--folder=STORED] [COMPANY ...]')
        return 0 if len(sys.argv) >= 2 else 2
    root = sys.argv[1]
    folder = '\\KORVO\\DATOS\\'
    companies = []
    for a in sys.argv[2:]:
        if a.startswith('--folder='):
            folder = a[len('--folder='):]
        else:
            companies.append(a.zfill(2))
    os.makedirs(root, exist_ok=True)
    users(root, folder, companies or ['01'])
    access_levels(root)
    correspondence_groups(root)
    macros(root)
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Writes one payroll company's older tables with python3-dbf.

The layouts are those of the older payroll series as its transfer reads them:
the fields each step reads by name (with the types their use implies), the
fields it renames, and a choice of the fields it copies by name, in the xBase
widths of the older tables (a number's width counts its sign and point).
Nothing here comes from the program's own table definitions.

The data is consistent (the transfer gives no warning) and carries what a
user's files hold: Windows-1252 accented texts filling their fields, blank
and far dates, numbers at their largest width and negative, large memos,
logical fields holding T, F, Y, ? and blank, deleted records and repeats that
the steps leave out without a warning.

With --faulted the tables also hold records that each give one warning of
the payroll steps (20000 to 20016, 20006 being the full-list notice), and
the writer prints, per warning, "WARN text" and its arguments after the
company code, separated by tabs.

With --damaged-numbers some numeric fields of the consistent data hold bytes
that are no number (a comma and a point, asterisks, a letter O for a zero, a
minus inside); the writer prints "DAMAGED table record field bytes" for each,
tab-separated, the table as its file is named and the record counted from 1
as stored.

  vl_older_tables.py FOLDER COMPANY [--faulted | --damaged-numbers]   prints "TABLE records" per table
"""

import datetime
import os
import struct
import sys

import dbf

EXERCISE = 2018

# "T_ANYHIJ01" .. "T_ANYHIJ15"
CHILDREN = ["%02d" % c for c in range(1, 16)]


def file_code(company):
    """The two-digit company of the file names: "1" is "01", "012" is "12"."""
    company = company.strip()
    if len(company) == 1:
        return "0" + company
    if len(company) == 3 and company[0] == "0":
        return company[1:]
    return company


def fit(text, width):
    """A text cut or padded to exactly width characters."""
    return (text * (width // max(1, len(text)) + 1))[:width]


def layout_text(fields):
    parts = []
    for name, kind, width, dec in fields:
        if kind in "CN":
            parts.append("%s %s(%d,%d)" % (name, kind, width, dec) if kind == "N" else "%s C(%d)" % (name, width))
        else:
            parts.append("%s %s" % (name, kind))
    return "; ".join(parts)


class Writer:
    def __init__(self, folder, company):
        self.folder, self.code = folder, file_code(company)
        self.counts = {}

    def table(self, base, fields, rows):
        """rows: dicts by field name; "_deleted" marks a deleted record, and
        bytes (also under "_raw") are stored as they are."""
        path = os.path.join(self.folder, "%s%s.DBF" % (base, self.code))
        for ext in (".DBF", ".FPT", ".DBT", ".CDX"):
            if os.path.exists(path[:-4] + ext):
                os.remove(path[:-4] + ext)
        memo = any(f[1] == "M" for f in fields)
        t = dbf.Table(path, layout_text(fields), dbf_type="fp" if memo else "db3", codepage="cp1252")
        t.open(dbf.READ_WRITE)
        names = [f[0] for f in fields]
        for r in rows:
            # bytes go in as they are, after the writer: a blank logical, or a
            # negative number of the field's full width, which the writer refuses
            raw = {k: v for k, v in r.items() if isinstance(v, bytes)}
            if raw:
                r["_raw"] = dict(r.get("_raw", {}), **raw)
            values = {k.lower(): v for k, v in r.items() if not k.startswith("_") and k not in raw}
            for name, kind, width, dec in fields:
                if kind == "C" and isinstance(values.get(name.lower()), str):
                    values[name.lower()] = values[name.lower()][:width]
            unknown = set(values) - set(n.lower() for n in names)
            if unknown:
                raise SystemExit("%s: no fields %s" % (base, sorted(unknown)))
            t.append(values)
            if r.get("_deleted"):
                dbf.delete(t[-1])
        t.close()
        raws = [(i, r["_raw"]) for i, r in enumerate(rows) if r.get("_raw")]
        if raws:
            patch(path, fields, raws)
        self.counts[base] = len(rows)


def patch(path, fields, raws):
    """Stores bytes into fields of records, bypassing the writer."""
    with open(path, "r+b") as f:
        head = f.read(32)
        first, size = struct.unpack("<HH", head[8:12])
        offsets, at = {}, 1
        for name, kind, width, dec in fields:
            w = {"D": 8, "L": 1, "M": 10}.get(kind, width)
            offsets[name] = (at, w)
            at += w
        for recno, values in raws:
            for name, data in values.items():
                off, w = offsets[name]
                f.seek(first + recno * size + off)
                # numbers stand right-aligned, everything else left-aligned
                kind = next(k for n, k, _, _ in fields if n == name)
                f.write((data.rjust(w, b" ") if kind == "N" else data.ljust(w, b" "))[:w])


def C(name, width):
    return (name, "C", width, 0)


def N(name, width, dec=0):
    return (name, "N", width, dec)


def D(name):
    return (name, "D", 8, 0)


def L(name):
    return (name, "L", 1, 0)


def M(name):
    return (name, "M", 10, 0)


d = datetime.date
ACCENTED = "Ibáñez Muñoz, Àngel Çà Güell ÉÈ"
LONG_MEMO = "".join("Línea %05d: año, señal, €uro, «cita» — fin\r\n" % i for i in range(600))


def write(folder, company, faulted=False, damaged=False):
    os.makedirs(folder, exist_ok=True)
    w = Writer(folder, company)
    warnings = []
    w.damaged = []

    def damage(table, rows, index, name, data):
        """Stores bytes that are no number into a numeric field (only with --damaged-numbers)."""
        if damaged:
            rows[index]["_raw"] = dict(rows[index].get("_raw", {}), **{name: data})
            w.damaged.append((table + w.code, index + 1, name, data.decode("ascii")))

    def fault(rows, row, text, *args):
        """A record that gives warning text with args (only in the faulted variant)."""
        if faulted:
            rows.append(row)
            if text:
                warnings.append((text,) + args)

    # settings: the first physical record; extra fields follow I_VERDAT
    w.table("VLINI", [
        C("I_EMPRESA", 15), N("I_EJERCIC", 4), C("I_NOM_PRES", 40), C("I_NIF_PRES", 9), C("I_DOM_PRES", 40),
        C("I_LOC_PRES", 40), C("I_TELEFONO", 18), C("I_E_MAIL", 60), N("I_NUMAUT", 8), D("I_F_AUT"), D("I_FECHA"),
        M("I_AGENDA"), C("I_CLAVE", 10), C("I_IMAGENES", 1), C("I_IDIOMAS", 1), L("I_BLOQ_0"), L("I_BLOQ_1"),
        L("I_BLOQ_2"), L("I_BLOQ_3"), L("I_BLOQ_4"), C("I_BLOQ_5", 1), L("I_BLOQ_A0"), C("I_BLOQ_A1", 1),
        C("I_LOC_IMP", 40), C("I_VERDAT", 7),
        C("I_XNOTA", 20), L("I_XACTIVO"), N("I_XIMPORT", 12, 2), D("I_XFECHA"),
    ], [
        {"I_EMPRESA": "Peñíscola S.L.", "I_EJERCIC": EXERCISE, "I_NOM_PRES": fit(ACCENTED, 40),
         "I_NIF_PRES": "B12345678", "I_DOM_PRES": "Carrer Major, 1", "I_LOC_PRES": "Lleida",
         "I_TELEFONO": "973000000", "I_E_MAIL": fit("nomina@example.com;", 60), "I_NUMAUT": 99999999,
         "I_F_AUT": d(9999, 12, 31), "I_FECHA": d(2018, 1, 2), "I_AGENDA": LONG_MEMO, "I_CLAVE": "CLAVE",
         "I_IMAGENES": "N", "I_IDIOMAS": "S", "I_BLOQ_0": True, "I_BLOQ_1": False, "I_BLOQ_3": None,
         "I_BLOQ_5": "S", "I_BLOQ_A0": True, "I_BLOQ_A1": "N", "I_LOC_IMP": "L'Hospitalet de Llobregat",
         "I_VERDAT": "18.E", "I_XNOTA": "Nota añadida", "I_XACTIVO": True, "I_XIMPORT": b"-99999999.99",
         "_raw": {"I_BLOQ_2": b" ", "I_BLOQ_4": b"Y"}},
        # a second record is never the settings record
        {"I_EMPRESA": "OTRA", "I_EJERCIC": 1999, "I_VERDAT": "17.A"},
    ])

    w.table("VLCAL", [D("C_FECHA"), C("C_NOMBRE", 30)], [
        {"C_FECHA": d(2018, 1, 1), "C_NOMBRE": "Año nuevo"},
        {"C_FECHA": d(2018, 12, 31), "C_NOMBRE": "Nochevieja"},
        {"C_FECHA": d(2017, 12, 25), "C_NOMBRE": "Navidad de otro año"},
        {"C_FECHA": d(2018, 1, 1), "C_NOMBRE": "Repetida"},
        {"C_NOMBRE": "Sin fecha"},
        {"C_FECHA": d(2018, 6, 24), "C_NOMBRE": "Sant Joan"},
    ])

    bas = [N("B_GRUPCOT", 2)] + [N(n, 11, 2) for n in ("B_MAXIMA", "B_MINIMA", "B_MINHOR", "B_MAXAGR",
                                                       "B_MAXAGRJR", "B_ARTDIA")]
    rows = [{"B_GRUPCOT": 3, "B_MAXIMA": 1.0, "_deleted": True}]
    for g in range(1, 12):
        rows.append({"B_GRUPCOT": g, "B_MAXIMA": 4000 + g + 0.07, "B_MINIMA": 1000 + g, "B_MINHOR": 7.5 + g,
                     "B_MAXAGR": 99999999.99 if g == 1 else 0, "B_MAXAGRJR": b"-9999999.99" if g == 2 else None,
                     "B_ARTDIA": None})
    rows.append({"B_GRUPCOT": 5, "B_MAXIMA": 1.0})   # the first of a group is read
    w.table("VLBAS", bas, rows)

    cot = [
        {"C_TIPCOT": "01COT_CC", "C_EMPR": 23.6, "C_TRAB": 4.7, "C_DESCRIP": "Contingencias comunes"},
        {"C_TIPCOT": "02COT_DEI", "C_EMPR": 5.5, "C_TRAB": 1.55},
        {"C_TIPCOT": "03FOR_CC", "C_EMPR": 0.6, "C_TRAB": 0.1},
        {"C_TIPCOT": "04AGR_RAE", "C_EMPR": 99999.9999, "C_TRAB": b"-9999.9999"},
        {"C_TIPCOT": "05NINGUNA", "C_EMPR": 1, "C_TRAB": 1},
        {"C_TIPCOT": "99COT_CC", "C_EMPR": 24.1234, "C_TRAB": 4.8},
    ]
    damage("VLCOT", cot, 1, "C_EMPR", b"5,5.0")
    w.table("VLCOT", [C("C_TIPCOT", 12), N("C_EMPR", 10, 4), N("C_TRAB", 10, 4), C("C_DESCRIP", 30)], cot)

    ctr = [
        {"C_CODCONT": 100, "C_DESCONT": "Indefinido ordinario", "C_BRD_IMP": 9999.99, "C_BRD_ANYS": 9},
        {"C_CODCONT": 401, "C_DESCONT": "Obra o servicio", "C_BRD_TPC": b"-999.99"},
        {"C_CODCONT": 100, "C_DESCONT": "Repetido: también se mueve", "C_IMPCONT": "S"},
        {"C_CODCONT": 999, "C_DESCONT": fit("Prácticas ", 30), "C_BRD_COLE": 9999},
    ]
    damage("VLCTR", ctr, 3, "C_BRD_COLE", b"9O99")
    w.table("VLCTR", [N("C_CODCONT", 3), C("C_DESCONT", 30), C("C_IMPCONT", 4), C("C_TIP_DSMP", 1),
                      N("C_BRD_IMP", 7, 2), N("C_BRD_TPC", 7, 2), N("C_BRD_ANYS", 1), N("C_BRD_COLE", 4)], ctr)

    epi = [
        {"E_NUMERO": 140, "E_ILT": 1.5, "E_IMS": 2.25},
        {"E_NUMERO": 167, "E_ILT": 999.99, "E_IMS": b"-99.99"},
        {"E_NUMERO": 221, "E_ILT": 0.65},
        {"E_NUMERO": 140, "E_ILT": 7, "E_IMS": 7},   # a repeat: the first is read
        {"E_NUMERO": 761, "E_ILT": 3.6, "E_IMS": 3.35},
        {"E_NUMERO": 500, "E_ILT": 9, "E_IMS": 9},
    ]
    damage("VLEPI", epi, 2, "E_ILT", b"******")
    w.table("VLEPI", [N("E_NUMERO", 3), C("E_DESCRIP", 40), N("E_ILT", 6, 2), N("E_IMS", 6, 2)], epi)

    activities = ["011100", "471100", "862200"]
    w.table("VLTCO", [C("T_CL_CNAE", 6), C("T_DES_CNAE", 100), N("T_TPC_IT", 6, 2), N("T_TPC_IMS", 6, 2)], [
        {"T_CL_CNAE": activities[0], "T_DES_CNAE": fit("Cultivo de cereales, leguminosas y oleaginosas; ", 100),
         "T_TPC_IT": 1.5, "T_TPC_IMS": 1.1},
        {"T_CL_CNAE": activities[1], "T_DES_CNAE": "Comercio al por menor en establecimientos no especializados",
         "T_TPC_IT": 0.7},
        {"T_CL_CNAE": activities[2], "T_DES_CNAE": "Actividades de medicina especializada: «análisis»"},
        {"T_CL_CNAE": activities[1], "T_DES_CNAE": "Repetida"},
    ])

    w.table("VLIRP", [N("R_RT_RH1", 12, 2), N("R_RT_R1", 12, 2), N("R_CR_TPC1", 6, 2), N("R_CR_BH5", 12, 2),
                      C("R_NOTA", 20)], [
        {"R_RT_RH1": 12450, "R_RT_R1": 19, "R_CR_TPC1": 100, "R_CR_BH5": 999999999.99, "R_NOTA": "tramo"},
        {"R_RT_RH1": 20200, "R_RT_R1": -24, "R_CR_TPC1": 0},
    ])

    # agreements ("C") and the employers' own extra-payment settings ("E")
    con = [N("C_NUMERO", 3), C("C_CLAVE", 1), C("C_CODIGO", 14), C("C_SECTOR", 20), D("C_ULT_ACT"),
           C("C_COMENTAR", 40), N("C_CLAVE_SE", 3), C("C_DESCR1", 20), N("C_UBICR1", 2), N("C_CRA_1", 4),
           C("C_PENOM1", 20), D("C_PEFDEV1"), N("C_PEPCOMP1", 2), C("C_PEG1CO1", 9), D("C_VACFEDEV"),
           N("C_VACG1DI", 2), M("COMENTARIO")]
    rows = [
        {"C_NUMERO": 1, "C_CLAVE": "C", "C_CODIGO": "OLD", "_deleted": True},
        {"C_NUMERO": 3, "C_CLAVE": "C", "C_CODIGO": "99001234011981", "C_SECTOR": "Hostelería",
         "C_ULT_ACT": d(1900, 1, 1), "C_COMENTAR": fit(ACCENTED, 40), "C_CLAVE_SE": 999, "C_DESCR1": "Plus",
         "C_UBICR1": 99, "C_CRA_1": 9999, "C_PENOM1": "Paga de verano", "C_PEFDEV1": d(2018, 6, 30),
         "C_PEPCOMP1": 30, "C_PEG1CO1": "C01", "C_VACFEDEV": d(2018, 12, 31), "C_VACG1DI": 30,
         "COMENTARIO": LONG_MEMO[:20000]},
        {"C_NUMERO": 1, "C_CLAVE": "C", "C_CODIGO": "08000015011994", "C_SECTOR": "Comercio",
         "C_PENOM1": "Paga extra", "C_PEPCOMP1": -9, "COMENTARIO": "Convenio de comercio\r\nsegunda línea"},
        {"C_NUMERO": 2, "C_CLAVE": "C", "C_CODIGO": "", "C_SECTOR": "Oficinas y despachos"},
        {"C_NUMERO": 1, "C_CLAVE": "E", "C_PENOM1": "Paga propia 1", "C_PEFDEV1": d(2018, 7, 15)},
        {"C_NUMERO": 2, "C_CLAVE": "E", "C_PENOM1": "Paga propia 2"},
        {"C_NUMERO": 4, "C_CLAVE": "X", "C_PENOM1": "otra clase"},
        {"C_NUMERO": 9, "C_CLAVE": "E", "C_PENOM1": "sin empleador"},
    ]
    if faulted:
        warnings.append((20004, "3"))   # employer 3 has no settings of its own
    else:
        rows.append({"C_NUMERO": 3, "C_CLAVE": "E", "C_PENOM1": "Paga propia 3", "C_VACG1DI": -9})
    fault(rows, {"C_NUMERO": 2, "C_CLAVE": "C", "C_SECTOR": "Repetido"}, 20007, "2")
    fault(rows, {"C_NUMERO": 1, "C_CLAVE": "E", "C_PENOM1": "Repetida"}, 20008, "1")
    w.table("VLCON", con, rows)

    # levels: C_NUMNIV is the level code, the other fields are N_ columns
    levels = {1: ["A01", "B02"], 2: ["A01", "X"], 3: ["Ñ1"]}
    rows = []
    for a in (3, 2, 1):
        for i, code in enumerate(levels[a]):
            rows.append({"C_NUMCON": a, "C_NUMNIV": code, "C_NOMNIV": fit("Nivel %s ñ" % code, 11),
                         "C_IMCR1": 1234.5678 * (i + 1), "C_IMCR2": b"-9999999.9999" if i else 99999999.9999,
                         "C_IMPPAG1": None if i else 0.0001})
    rows.insert(1, {"C_NUMCON": 1, "C_NUMNIV": "A01", "C_NOMNIV": "borrado", "_deleted": True})
    rows.append({"C_NUMCON": 99, "C_NUMNIV": "A01", "C_NOMNIV": "sin convenio"})
    rows.append({"C_NUMCON": 0, "C_NUMNIV": "", "C_NOMNIV": "sin código"})
    fault(rows, {"C_NUMCON": 2, "C_NUMNIV": "A01", "C_NOMNIV": "repetido"}, 20013, "A01", "2")
    w.table("VLNIV", [N("C_NUMCON", 3), C("C_NUMNIV", 3), C("C_NOMNIV", 11), N("C_IMCR1", 13, 4),
                      N("C_IMCR2", 13, 4), N("C_IMPPAG1", 13, 4)], rows)

    # employers: E_CCC and E_CLAVE110 under older names; extra fields after E_MESACUM
    emp = [N("E_NUMERO", 3), C("E_NOMBRE", 30), C("E_REPNOMBR", 30), N("E_IDIOMA", 1), C("E_DOM_LAB", 30),
           C("E_TELEFONO", 22), C("E_NIF", 9), N("E_CODPAIS", 3), C("E_CCC", 20), C("E_CLAVE110", 1),
           L("E_CONSTRUC"), N("E_NUMCON", 3), C("E_E_CNAE", 6), N("E_AUT_RED", 8), D("E_FAUT_RED"),
           C("E_MESACUM", 21), M("COMENTARIO"), N("E_XCODIGO", 5), L("E_XACTIVO"), D("E_XFECHA")]
    rows = [
        {"E_NUMERO": 3, "E_NOMBRE": fit(ACCENTED, 30), "E_IDIOMA": 2, "E_CCC": "21000418450200051332",
         "E_CLAVE110": "A", "E_CONSTRUC": False, "E_NUMCON": 3, "E_E_CNAE": activities[2], "E_AUT_RED": 99999999,
         "E_FAUT_RED": d(1900, 1, 1), "E_MESACUM": "SSSSSSSSSSSSNNNNNNNNN", "COMENTARIO": LONG_MEMO,
         "E_XCODIGO": 99999, "E_XACTIVO": True, "E_XFECHA": d(2018, 5, 1)},
        {"E_NUMERO": 1, "E_NOMBRE": "Comercial Ruiz", "E_REPNOMBR": "José Ruiz", "E_CCC": "00491500051234567892",
         "E_CLAVE110": "B", "E_CONSTRUC": True, "E_NUMCON": 1, "E_E_CNAE": activities[1], "E_CODPAIS": 724,
         "E_XCODIGO": -9999, "_raw": {"E_XACTIVO": b" "}},
        {"E_NUMERO": 2, "E_NOMBRE": "Gestoría Pérez", "E_NUMCON": 2, "E_E_CNAE": activities[0],
         "E_CCC": "", "E_FAUT_RED": d(2017, 3, 15), "E_XACTIVO": None, "_raw": {"E_CONSTRUC": b"Y"}},
        {"E_NUMERO": 0, "E_NOMBRE": "sin número", "E_NUMCON": 1, "E_E_CNAE": activities[0]},
    ]
    fault(rows, {"E_NUMERO": 1, "E_NOMBRE": "repetido", "E_NUMCON": 1, "E_E_CNAE": activities[1]}, 20009, "1")
    fault(rows, {"E_NUMERO": 901, "E_NUMCON": 77, "E_E_CNAE": activities[1]}, 20005, "901", "77")
    fault(rows, {"E_NUMERO": 902, "E_NUMCON": 1, "E_E_CNAE": "999999"}, 20014, "902", "999999")
    w.table("VLEMP", emp, rows)

    # workers
    tra = [N("T_NUMERO", 5), C("T_NOMBRE", 30), N("T_NUMVAR", 3), C("T_DOMICILI", 30), N("T_IDIOMA", 1),
           C("T_NIF", 9), D("T_F_NACI"), C("T_SEXO", 1), C("T_NASS", 12), C("T_CCC", 20), N("T_NUMEMP", 3),
           N("T_NUMCON", 3), C("T_CO_COTIZ", 1), N("T_GRUPO", 2), C("T_OCUPACIO", 2), N("T_HOR_CONT", 7, 2),
           C("T_NUMCAT", 3), D("T_F_ALTA"), D("T_F_BAJA"), N("T_CAUSABAJ", 2), L("T_INACTIV"), N("T_NTRA_SUB", 5)]
    for c in CHILDREN:
        tra += [C("T_ANYHIJ" + c, 4), N("T_DIVHIJ" + c, 1), N("T_MINHIJ" + c, 1)]
    tra += [N("T_ANU_HIJO", 12, 2), N("T_POR_REFI", 6, 2), N("T_RET_IRPF", 6, 2), M("COMENTARIO")]

    def worker(number, variant, employer, agreement, level, **more):
        r = {"T_NUMERO": number, "T_NUMVAR": variant, "T_NUMEMP": employer, "T_NUMCON": agreement,
             "T_NUMCAT": level, "T_NOMBRE": "Trabajador %d-%d" % (number, variant), "T_F_NACI": d(1970, 5, 17),
             "T_F_ALTA": d(2015, 9, 1), "T_CAUSABAJ": 0, "T_CO_COTIZ": "A", "T_OCUPACIO": "a",
             "T_ANYHIJ01": "2010", "T_DIVHIJ01": 2, "T_POR_REFI": 15.5, "T_CCC": "2100%016d" % (number * 7)}
        r.update(more)
        return r

    rows = [
        worker(1, 0, 1, 1, "A01", _deleted=True, T_NOMBRE="borrado"),
        worker(1, 0, 1, 1, "A01", T_NOMBRE=fit(ACCENTED, 30), T_F_NACI=d(1960, 2, 29), T_CO_COTIZ="Y",
               T_POR_REFI=0, T_NTRA_SUB=0, T_ANYHIJ02="A", T_DIVHIJ02=1, T_OCUPACIO="b9", T_INACTIV=False,
               COMENTARIO="Observaciones\r\ncon acentos: camión"),
        worker(2, 0, 2, 2, "A01", T_CO_COTIZ="Z", T_POR_REFI=-1, T_ANYHIJ02="0", T_DIVHIJ02=1, T_MINHIJ02=1,
               T_INACTIV=True, T_HOR_CONT=9999.99),
        worker(2, 1, 2, 2, "X", T_CO_COTIZ="J", T_POR_REFI=None, T_NTRA_SUB=99999, T_ANU_HIJO=b"-99999999.99",
               _raw={"T_INACTIV": b" "}),
        # an existing agreement other than its employer's
        worker(3, 0, 3, 1, "B02", T_POR_REFI=99.99, T_NTRA_SUB=12, T_RET_IRPF=b"-99.99", COMENTARIO=LONG_MEMO,
               T_ANYHIJ15="2017", T_DIVHIJ15=9, T_MINHIJ15=9, T_INACTIV=None),
        # left before the exercise: no date of birth asked for, its level is added silently
        worker(4, 0, 1, 1, "Z98", T_F_NACI=None, T_F_BAJA=d(2017, 6, 30), T_CAUSABAJ=51, T_ANYHIJ01="2012",
               T_DIVHIJ01=0),
        worker(5, 0, 1, 1, "A01", T_F_BAJA=d(2018, 3, 31), T_CAUSABAJ=93, _raw={"T_INACTIV": b"Y"}),
        worker(99999, 999, 3, 3, "Ñ1", T_NOMBRE=fit("Núñez ", 30), T_GRUPO=99, T_ANU_HIJO=999999999.99,
               T_F_NACI=d(1900, 1, 1), T_F_ALTA=d(9999, 12, 31)),
        worker(0, 0, 1, 1, "A01", T_NOMBRE="sin número"),
    ]
    fault(rows, worker(6, 0, 1, 1, "A01", T_POR_REFI=100), 20000, "6", "0")
    fault(rows, worker(7, 0, 1, 77, "A01"), 20002, "7", "0", "77")
    fault(rows, worker(8, 0, 1, 1, "Z99"), 20011, "Z99", "8", "0")
    fault(rows, worker(900, 0, 88, 1, "A01"), 20003, "900", "0", "88")
    fault(rows, worker(2, 1, 2, 2, "X", T_NOMBRE="repetido"), 20010, "2", "1")
    fault(rows, worker(901, 0, 1, 1, "A01", T_F_NACI=None), 20015, "901", "0")
    fault(rows, worker(902, 0, 1, 1, "A01", T_ANYHIJ03="2015", T_DIVHIJ03=0), 20016, "902", "0")
    w.table("VLTRA", tra, rows)
    moved = [(1, 0, 1), (2, 0, 2), (2, 1, 2), (3, 0, 3), (4, 0, 1), (5, 0, 1), (99999, 999, 3)]

    afi = [N("F_NUMEMP", 3), N("F_NUMTRA", 5), N("F_NUMVAR", 3), C("F_OPERACIO", 1), D("F_FECHA"),
           N("F_CAUSABAJ", 2), C("F_CAUS_VAR", 2)]
    rows = [{"F_NUMEMP": e, "F_NUMTRA": t, "F_NUMVAR": v, "F_OPERACIO": "A", "F_FECHA": d(2015, 9, 1)}
            for t, v, e in moved]
    rows.append({"F_NUMEMP": 1, "F_NUMTRA": 4, "F_NUMVAR": 0, "F_OPERACIO": "B", "F_FECHA": d(2017, 6, 30),
                 "F_CAUSABAJ": 51, "F_CAUS_VAR": "ñ"})
    rows.append({"F_NUMEMP": 1, "F_NUMTRA": 1, "F_NUMVAR": 0, "F_OPERACIO": "V", "F_FECHA": d(2015, 9, 1)})
    rows.append({"F_NUMEMP": 1, "F_NUMTRA": 77, "F_NUMVAR": 0, "F_OPERACIO": "A", "F_FECHA": d(2018, 1, 1)})
    rows.append({"F_NUMEMP": 9, "F_NUMTRA": 1, "F_NUMVAR": 0, "F_OPERACIO": "A", "F_FECHA": d(2018, 1, 1)})
    w.table("VLAFI", afi, rows)

    vsl = [N("V_NUMEMP", 3), N("V_NUMTRA", 5), N("V_CONCEPTO", 2), N("V_VUNIT", 13, 4), N("V_CANT", 8, 2),
           N("V_IMPORTE", 12, 2), C("V_TIP_PER", 2), D("V_FECH_INI"), D("V_FECH_FIN"), C("V_COMENTAR", 40)]
    vsl_rows = [
        {"V_NUMEMP": 1, "V_NUMTRA": 1, "V_CONCEPTO": 2, "V_VUNIT": 12.3456, "V_CANT": 2, "V_IMPORTE": 24.69,
         "V_TIP_PER": "M", "V_FECH_INI": d(2018, 1, 1), "V_FECH_FIN": d(2018, 12, 31), "V_COMENTAR": "Plus ñ"},
        {"V_NUMEMP": 2, "V_NUMTRA": 2, "V_CONCEPTO": 30, "V_VUNIT": 99999999.9999, "V_CANT": b"-9999.99",
         "V_IMPORTE": b"-99999999.99", "V_TIP_PER": "AN"},
        {"V_NUMEMP": 3, "V_NUMTRA": 0, "V_CONCEPTO": 10, "V_IMPORTE": 100, "V_TIP_PER": ""},
        {"V_NUMEMP": 3, "V_NUMTRA": 99999, "V_CONCEPTO": 15, "V_CANT": 0},
        {"V_NUMEMP": 1, "V_NUMTRA": 1, "V_CONCEPTO": 1, "V_IMPORTE": 5},
        {"V_NUMEMP": 1, "V_NUMTRA": 1, "V_CONCEPTO": 31, "V_IMPORTE": 5},
        {"V_NUMEMP": 1, "V_NUMTRA": 77, "V_CONCEPTO": 5, "V_IMPORTE": 5},
        {"V_NUMEMP": 9, "V_NUMTRA": 1, "V_CONCEPTO": 5, "V_IMPORTE": 5},
    ]
    damage("VLVSL", vsl_rows, 0, "V_CANT", b"2-1")
    w.table("VLVSL", vsl, vsl_rows)

    amounts = [N("S_BASECCFI", 11, 2), N("S_BASEATFI", 11, 2), N("S_BR_ENFCC", 12, 2), N("S_BR_ENFAT", 12, 2),
               N("S_BR_ACCCC", 12, 2), N("S_BR_ACCAT", 12, 2), N("S_BR_MATCC", 12, 2), N("S_BR_MATAT", 12, 2),
               N("S_DIASVAFI", 7, 2), N("S_FINVACFI", 12, 2), N("S_FINPEXFI", 12, 2), N("S_PRORPEFI", 11, 2),
               N("S_DEVENGFI", 12, 2), N("S_LIQUIDFI", 12, 2)]
    sal = [N("S_NUMERO", 5), N("S_NUMVAR", 3), C("S_PERIODO", 2), N("S_NUMEMP", 3), N("S_VUNIT1", 13, 4),
           N("S_CANT1", 8, 2)] + amounts + [N("S_LIQUIDO", 12, 2), C("S_OCUPACIO", 2), C("S_COMENTA", 25),
                                            C("S_MANUAL", 1)]
    rows, k = [], 0
    for t, v, e in moved:
        for period in ("01", "02", " A", "12"):
            r = {"S_NUMERO": t, "S_NUMVAR": v, "S_PERIODO": period, "S_NUMEMP": e, "S_VUNIT1": -1234.5678,
                 "S_CANT1": 30, "S_LIQUIDO": 1500.25 + k, "S_COMENTA": fit("Nómina ", 25)}
            for j, (name, _, width, _) in enumerate(amounts):
                r[name] = [-1, 0, 1000.5 + k, None][(j + k) % 4]
            rows.append(r)
            k += 1
    rows.insert(0, dict(rows[0], _deleted=True, S_LIQUIDO=1))   # a deleted repeat gives no warning
    rows.append({"S_NUMERO": 77, "S_NUMVAR": 0, "S_PERIODO": "01", "S_NUMEMP": 1})
    fault(rows, {"S_NUMERO": 1, "S_NUMVAR": 0, "S_PERIODO": "02", "S_NUMEMP": 1}, 20012, "02", "1", "0")
    rows[-2]["S_LIQUIDFI"] = 999999999.99
    rows[-2]["S_BASECCFI"] = b"-9999999.99"
    damage("VLSAL", rows, 3, "S_BASEATFI", b"1O00.50")
    w.table("VLSAL", sal, rows)

    abv = [N("A_NUMEMP", 3), N("A_NUMTRA", 5), N("A_NUMVAR", 3), C("A_OPERACIO", 1), D("A_FECHA_B"),
           D("A_FECHA"), C("A_CONTING", 1), N("A_CAU_ALTA", 2), C("A_CIAS", 11)]
    w.table("VLABV", abv, [
        {"A_NUMEMP": 1, "A_NUMTRA": 1, "A_NUMVAR": 0, "A_OPERACIO": "B", "A_FECHA_B": d(2018, 2, 14),
         "A_FECHA": d(2018, 1, 15), "A_CONTING": "C", "A_CAU_ALTA": 99, "A_CIAS": "12345678901"},
        {"A_NUMEMP": 3, "A_NUMTRA": 99999, "A_NUMVAR": 999, "A_OPERACIO": "A", "A_FECHA": d(2018, 3, 1)},
        {"A_NUMEMP": 1, "A_NUMTRA": 77, "A_NUMVAR": 0, "A_OPERACIO": "A", "A_FECHA": d(2018, 3, 1)},
    ])

    lbc = [C("C_PER_LIQ", 2), N("C_EMP", 3), C("C_CCC_SS", 11), C("C_TIP_LIQ", 3), N("C_ANO_COT", 4),
           N("C_MES_COT", 2), C("C_REGIMEN", 4), D("C_FEC_CTL"), N("C_NASS", 12), N("C_TRAB", 5), N("C_NUMVAR", 3),
           N("C_DIA_INI", 2), N("C_DIA_FIN", 2), C("C_TIP_DATO", 1), N("C_CODIGO", 3), C("C_VALOR", 11),
           C("C_ESTADO", 1)]

    def line(period, emp, worker, variant, code, **more):
        r = {"C_PER_LIQ": period, "C_EMP": emp, "C_CCC_SS": "25100012345", "C_TIP_LIQ": "L00", "C_ANO_COT": 2018,
             "C_MES_COT": 1, "C_REGIMEN": "0111", "C_TRAB": worker, "C_NUMVAR": variant, "C_DIA_INI": 1,
             "C_DIA_FIN": 31, "C_TIP_DATO": "B", "C_CODIGO": code, "C_VALOR": "1234,56", "C_ESTADO": "T",
             "C_NASS": 81234567890}
        r.update(more)
        return r

    w.table("VLLBC", lbc, [
        line("01", 1, 1, 0, 1, C_FEC_CTL=d(2018, 2, 28)),
        line("01", 1, 1, 0, 2, C_NASS=None),
        line("01", 1, 77, 0, 3),                       # no such worker: no line number used
        line("01", 1, 5, 0, 4, C_NASS=999999999999),
        line("01", 1, 0, 0, 5),                        # the employer's own line
        line(" A", 2, 2, 1, 1, C_ANO_COT=2017, C_MES_COT=12),
        line(" A", 2, 2, 0, 2, C_ANO_COT=2017, C_MES_COT=12, C_FEC_CTL=d(9999, 12, 31)),
        line("02", 9, 1, 0, 1),                        # no such employer
    ])

    lcs = [C("L_ORIGEN", 1), C("L_PER_LIQ", 2), N("L_EMP", 3), C("L_CCC_SS", 11), C("L_TIP_LIQ", 3),
           N("L_ANO_COT", 4), N("L_MES_COT", 2), C("L_REGIMEN", 4), C("L_NASS", 12), N("L_TRAB", 5), N("L_NUMVAR", 3),
           N("L_CODIGO", 3), N("L_BASE", 12, 2), N("L_TPC_TRA", 6, 2), N("L_CUOTATRA", 12, 2), C("L_ESTADO", 1)]

    def settlement(origin, period, kind, year, month, worker=1, variant=0, emp=1, **more):
        r = {"L_ORIGEN": origin, "L_PER_LIQ": period, "L_EMP": emp, "L_CCC_SS": "25100012345", "L_TIP_LIQ": kind,
             "L_ANO_COT": year, "L_MES_COT": month, "L_REGIMEN": "0111", "L_NASS": "81234567890",
             "L_TRAB": worker, "L_NUMVAR": variant, "L_CODIGO": 1, "L_BASE": 1500.5, "L_TPC_TRA": 4.7,
             "L_CUOTATRA": 70.52, "L_ESTADO": "C"}
        r.update(more)
        return r

    w.table("VLLCS", lcs, [
        settlement("I", "01", "L00", 2018, 1, L_BASE=999999999.99, L_CUOTATRA=b"-99999999.99"),
        settlement("C", "02", "L00", 2018, 2, worker=0, L_NASS=""),
        settlement("X", "03", "L00", 2018, 3),                 # origin never moved
        settlement("I", "12", "L13", 2017, 12),                # earlier year: left out in 2018
        settlement("I", " A", "L03", 2017, 12),                # earlier year, period A: left out
        settlement("I", "AA", "L03", 2017, 12, worker=2, variant=1),   # period AA of 2017: moved
        settlement("I", "AA", "L03", 2016, 12),                # period AA of 2016: left out
        settlement("I", "12", "L13", 2018, 1),                 # period 12 of January: left out
        settlement("C", "11", "L13", 2018, 2, worker=99999, variant=999, emp=3, L_NASS="1234"),
        settlement("I", "01", "L00", 2018, 1, worker=77),      # no such worker
    ])

    per = [N("P_NUMERO", 5), C("P_NOMBRE", 30), C("P_NIF", 9), N("P_NUMEMP", 3), C("P_CLV_IRPF", 1),
           C("P_SUBCLAVE", 2), N("P_RET_IRPF", 6, 2), N("P_BR_PDI1", 12, 2), N("P_RR_PDI1", 11, 2)]
    rows = []
    for i, (key, sub) in enumerate([("E", "5"), ("E", "4"), ("J", "2"), ("J", ""), ("F", "3"), ("G", "1"),
                                    ("H", "9"), ("I", " 2"), ("K", "4"), ("G", "03")]):
        rows.append({"P_NUMERO": 10 + i, "P_NOMBRE": "Perceptor %d ñ" % i, "P_NUMEMP": i % 3 + 1,
                     "P_CLV_IRPF": key, "P_SUBCLAVE": sub, "P_RET_IRPF": 15 if i else b"-99.99",
                     "P_BR_PDI1": 999999999.99 if i == 1 else 1000 * i, "P_RR_PDI1": b"-9999999.99" if i == 2 else 0})
    rows.append({"P_NUMERO": 99999, "P_NUMEMP": 9, "P_CLV_IRPF": "E", "P_SUBCLAVE": "1"})   # no such employer
    fault(rows, {"P_NUMERO": 9001, "P_NUMEMP": 1, "P_CLV_IRPF": "A", "P_SUBCLAVE": "1"}, 20001, "9001", "1", "A.1")
    w.table("VLPER", per, rows)

    w.table("VLINT", [N("I_NUMTRAB", 5), N("I_NUMVAR", 3), M("I_DIAS")], [
        {"I_NUMTRAB": 1, "I_NUMVAR": 0, "I_DIAS": fit("VVFF  ", 367)},
        {"I_NUMTRAB": 99999, "I_NUMVAR": 999, "I_DIAS": fit("B", 367)},
        {"I_NUMTRAB": 77, "I_NUMVAR": 0, "I_DIAS": fit("X", 367)},
    ])
    return w.counts, warnings, w.damaged


def main():
    flags = ("--faulted", "--damaged-numbers")
    args = [a for a in sys.argv[1:] if a not in flags]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    counts, warnings, damaged = write(args[0], args[1], "--faulted" in sys.argv[1:],
                                      "--damaged-numbers" in sys.argv[1:])
    for name, n in counts.items():
        print(name, n)
    for w in warnings:
        print("WARN %d\t%s" % (w[0], "\t".join(w[1:])))
    for table, record, field, data in damaged:
        print("DAMAGED %s\t%d\t%s\t%s" % (table, record, field, data))
    return 0


if __name__ == "__main__":
    sys.exit(main())

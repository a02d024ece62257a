#!/usr/bin/python3
"""Compares a payroll company's older tables with its new database.

Reads the older .DBF tables with python3-dbf, works out the rows the transfer
must have written into each new table, reads the new database with isql-fb or
the mariadb client, and compares row counts and values. Exit status 0 when
everything matches, 1 with a readable list of differences otherwise, 2 on a
usage or connection problem.

  vl_check.py --folder DIR --company NN --engine fb|my --database NAME [--sample N] [--max-diffs N]

Server details come from the environment: ZQ_FB_HOST, ZQ_FB_PORT, ZQ_FB_USER,
ZQ_FB_PASSWORD for Firebird; ZQ_MY_HOST, ZQ_MY_PORT, ZQ_MY_USER,
ZQ_MY_PASSWORD for MariaDB (passed to the client through MYSQL_PWD).
"""

import argparse
import datetime
import decimal
import os
import re
import subprocess
import sys
import tempfile

import dbf

NULL = None


# ---- older tables -----------------------------------------------------------------

class OldTable:
    """The live records of an older table as dicts, with their record numbers."""

    def __init__(self, folder, base, company):
        # the two-digit company of the file names: "1" is "01", "012" is "12"
        company = company.strip()
        if len(company) == 1:
            company = "0" + company
        elif len(company) == 3 and company[0] == "0":
            company = company[1:]
        path = None
        for name in os.listdir(folder):
            if name.upper() == (base + company).upper() + ".DBF":
                path = os.path.join(folder, name)
        if path is None:
            raise SystemExit("missing table %s%s in %s" % (base, company, folder))
        t = dbf.Table(path)
        t.open(dbf.READ_ONLY)
        self.fields = [f.upper() for f in t.field_names]
        self.types = {}
        for f in t.field_names:
            info = t.field_info(f)
            self.types[f.upper()] = (chr(info.field_type) if isinstance(info.field_type, int)
                                     else str(info.field_type)[0], info.length, info.decimal)
        letters = stored_logicals(path, [f for f in self.fields if self.types[f][0] == "L"])
        self.records = []
        for recno, r in enumerate(t, start=1):
            if dbf.is_deleted(r):
                continue
            d = {"_RECNO": recno, "_KINDS": self.types}
            for f in t.field_names:
                kind = self.types[f.upper()][0]
                try:
                    v = r[f]
                except Exception:
                    v = "!INVALID"
                if kind == "L":
                    # the stored letter as it is (T, F, Y, N, ?), a blank one as empty text
                    v = letters[recno - 1][f.upper()]
                elif v == "!INVALID":
                    v = NULL if kind == "D" else 0
                elif kind == "C":
                    v = (v or "").rstrip()
                elif kind == "M":
                    v = v or ""
                d[f.upper()] = v
            self.records.append(d)
        t.close()

    def kind(self, field):
        return self.types[field][0]


def stored_logicals(path, names):
    """The letters of the logical fields names, record by record, read from
    the file's bytes: the reader gives None for a blank and a "?" alike."""
    if not names:
        return dict()
    with open(path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    first = int.from_bytes(data[8:10], "little")
    size = int.from_bytes(data[10:12], "little")
    offsets, at, pos = {}, 1, 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode("ascii").upper()
        width = data[pos + 16]
        offsets[name] = at
        at += width
        pos += 32
    out = []
    for i in range(count):
        rec = data[first + i * size:first + (i + 1) * size]
        out.append({n: rec[offsets[n]:offsets[n] + 1].decode("latin-1").strip() for n in names})
    return out


def num(v):
    return 0 if v is None else v


def STR(v, width):
    s = "%d" % int(round(num(v)))
    return s.rjust(width)[-width:]


def cpad(v, width):
    return (v or "").ljust(width)[:width]


def first_per_key(records, keyfn):
    """A unique index: of the records with equal key, the first physical one; in key order."""
    seen = {}
    for r in records:
        k = keyfn(r)
        if k not in seen:
            seen[k] = r
    return [seen[k] for k in sorted(seen)]


def sorted_by(records, keyfn):
    return sorted(records, key=lambda r: (keyfn(r), r["_RECNO"]))


def worker_key(number, variant):
    return "%05d%03d" % (int(num(number)), int(num(variant)))


# ---- what the new tables must hold -----------------------------------------------------

class Expected:
    def __init__(self):
        self.tables = {}      # name -> (key columns or None, rows, strict-null columns)
        self.required = {}    # name -> columns that must exist

    def put(self, name, key, rows, strict=(), required=()):
        self.tables[name] = (key, rows, set(strict))
        self.required[name] = list(required)


# Older fields that found no column: new table -> {"FIELD" or "FIELD -> COLUMN"}.
UNMATCHED = {}
# The older field's type letter behind a column: (new table, column) -> letter.
OLDKIND = {}


class Columns(list):
    """The columns of one new table, with the table's name."""

    def __init__(self, name, columns):
        super().__init__(columns)
        self.name = name


def by_name(rec, columns, renames=None, skip=()):
    renames = renames or {}
    out = {}
    plain = getattr(columns, "columns", columns)
    for f, v in rec.items():
        if f.startswith("_") or f in skip:
            continue
        c = renames.get(f, f)
        if c in columns:
            out[c] = v
            OLDKIND[(getattr(plain, "name", "?"), c)] = rec["_KINDS"][f][0]
        else:
            # a column the step fills itself is no loss; any other is reported
            plain = getattr(columns, "columns", columns)
            if c not in plain:
                UNMATCHED.setdefault(getattr(plain, "name", "?"), set()).add(f if c == f else "%s -> %s" % (f, c))
    return out


# Older fields that the newer series drops on purpose: named apart, never a loss.
INTENDED = {
    # the settings step renames it, but the new settings table has no I_LOCALID
    ("VLINI", "I_LOC_IMP -> I_LOCALID"),
}


def unmatched_report():
    return ["%s: older field %s %s" % (t, f, "left out by design" if (t, f) in INTENDED else "found no column")
            for t in sorted(UNMATCHED) for f in sorted(UNMATCHED[t])]


class Without:
    def __init__(self, columns, left_out):
        self.columns, self.left_out = columns, left_out

    def __contains__(self, c):
        return c in self.columns and c not in self.left_out


def fix_period(v):
    return "A" if v == " A" else v


def build(folder, company, cols):
    old = lambda base: OldTable(folder, base, company)
    e = Expected()

    # VLINI and its holiday map
    ini = old("VLINI")
    first = ini.records[0]
    row = by_name(first, cols["VLINI"], {"I_BLOQ_A0": "I_BLOQ_A", "I_BLOQ_A1": "I_BLOQ_AA", "I_LOC_IMP": "I_LOCALID"},
                  skip=("I_VERDAT", "I_FECHA"))
    row["I_VERDAT"] = "18.E000"
    row["I_FECHA"] = NULL
    exercise = int(num(first["I_EJERCIC"]))
    days = set()
    for r in old("VLCAL").records:
        d = r["C_FECHA"]
        if d and d.year == exercise:
            days.add((d.month, d.day))
    fiestas = [" "] * 372
    for m, d in days:
        fiestas[(m - 1) * 31 + d - 1] = "S"
    row["I_FIESTAS"] = "".join(fiestas)
    extras = ini.fields[ini.fields.index("I_VERDAT") + 1:]
    e.put("VLINI", (), [row], required=extras)

    # reference tables
    bas = old("VLBAS")
    e.put("VLBAS", ("B_GRUPCOT",),
          [by_name(r, cols["VLBAS"]) for r in first_per_key(bas.records, lambda r: STR(r["B_GRUPCOT"], 2))])

    cot = {}
    for r in first_per_key(old("VLCOT").records, lambda r: cpad(r["C_TIPCOT"], 10)):
        part = r["C_TIPCOT"][2:102].rstrip()
        if "C_E_" + part in cols["VLCOT"]:
            cot["C_E_" + part] = r["C_EMPR"]
        if "C_T_" + part in cols["VLCOT"]:
            cot["C_T_" + part] = r["C_TRAB"]
    e.put("VLCOT", (), [cot])

    ctr = []
    for n, r in enumerate(sorted(old("VLCTR").records, key=lambda r: (STR(r["C_CODCONT"], 3), r["_RECNO"])), 1):
        x = by_name(r, cols["VLCTR"])
        x["C_LINEA"] = n
        ctr.append(x)
    e.put("VLCTR", ("C_LINEA",), ctr)

    epi = first_per_key(old("VLEPI").records, lambda r: STR(r["E_NUMERO"], 3))
    ocu = []
    for letter, number in (("a", 140), ("b", 167), ("d", 221), ("f", 275), ("g", 302), ("h", 329), ("x", 761)):
        hit = [r for r in epi if int(num(r["E_NUMERO"])) == number]
        ocu.append({"E_CODIGO": letter, "E_ILT": hit[0]["E_ILT"] if hit else 0,
                    "E_IMS": hit[0]["E_IMS"] if hit else 0})
    e.put("VLOCU", ("E_CODIGO",), ocu)

    tco = first_per_key(old("VLTCO").records, lambda r: cpad(r["T_CL_CNAE"], 6))
    e.put("VLTCO", ("T_CL_CNAE",), [by_name(r, cols["VLTCO"]) for r in tco])
    activities = set(r["T_CL_CNAE"] for r in tco)

    e.put("VLIRP", None, [by_name(r, cols["VLIRP"]) for r in old("VLIRP").records])

    # agreements, levels
    con = old("VLCON")
    con_order = sorted_by(con.records, lambda r: STR(r["C_NUMERO"], 3) + cpad(r["C_CLAVE"], 1))
    agreements = {}
    for r in con_order:
        if r["C_CLAVE"] != "C":
            continue
        n = int(num(r["C_NUMERO"]))
        if n in agreements:
            continue
        agreements[n] = r
    e.put("VLCON", ("C_NUMERO",),
          [by_name(r, cols["VLCON"], {"C_CODIGO": "C_CODCNV"}) for r in agreements.values()])

    niv = old("VLNIV")
    levels, prev, line = [], "CCCNNN", 0
    read = [r for r in niv.records if num(r["C_NUMCON"]) > 0 or (num(r["C_NUMCON"]) == 0 and r["C_NUMNIV"].strip())]
    for r in sorted_by(read,
                       lambda r: STR(r["C_NUMCON"], 3) + cpad(r["C_NUMNIV"], 3)):
        if int(num(r["C_NUMCON"])) not in agreements:
            continue
        key = "%03d" % int(num(r["C_NUMCON"])) + cpad(r["C_NUMNIV"], 3)
        if key == prev:
            continue
        line += 1
        x = {"N_NUMCON": int(num(r["C_NUMCON"])), "N_NIVCAT": r["C_NUMNIV"], "N_LINEA": line}
        for f, v in r.items():
            if f.startswith("_") or f in ("C_NUMCON", "C_NUMNIV"):
                continue
            if "N_" + f[2:] in cols["VLNIV"]:
                x["N_" + f[2:]] = v
        levels.append(x)
        prev = key

    # employers
    emp = old("VLEMP")
    employers, prev = {}, 999999
    for r in sorted_by(emp.records, lambda r: STR(r["E_NUMERO"], 3)):
        n = int(num(r["E_NUMERO"]))
        if n == prev or int(num(r["E_NUMCON"])) not in agreements or r["E_E_CNAE"] not in activities or n <= 0:
            continue
        employers[n] = r
        prev = n
    extras = emp.fields[emp.fields.index("E_MESACUM") + 1:]
    e.put("VLEMP", ("E_NUMERO",),
          [by_name(r, cols["VLEMP"], {"E_CLAVE110": "E_CLAVE111", "E_CCC": "E_IBAN"}) for r in employers.values()],
          required=extras)

    # extra-payment settings
    pei, prev, own = [], "NNNC", set()
    peicols = Without(cols["VLPEI"], {"C_ID", "C_NUMEMP", "C_NUMCON"})
    for r in [r for r in con_order if r["C_CLAVE"] in ("C", "E")]:
        n = int(num(r["C_NUMERO"]))
        key = STR(n, 3) + r["C_CLAVE"]
        if r["C_CLAVE"] != "E":
            if n not in agreements:
                continue
            x = by_name(r, peicols)
            x.update({"C_NUMEMP": NULL, "C_NUMCON": n})
        else:
            if key == prev:
                continue
            if n not in employers:
                continue
            x = by_name(r, peicols)
            x.update({"C_NUMEMP": n, "C_NUMCON": NULL})
            own.add(n)
        pei.append(x)
        prev = key
    for n in sorted(employers):
        if n in own:
            continue
        src = agreements.get(int(num(employers[n]["E_NUMCON"])))
        if src is None:
            continue
        x = by_name(src, peicols)
        x.update({"C_NUMEMP": n, "C_NUMCON": NULL, "C_CLAVE": "E"})
        pei.append(x)
    e.put("VLPEI", ("C_CLAVE", "C_NUMCON", "C_NUMEMP"), pei, strict=("C_NUMEMP", "C_NUMCON"))

    # workers
    tra = old("VLTRA")
    workers, prev = {}, "TTTTTVVV"
    for r in sorted_by(tra.records, lambda r: STR(r["T_NUMERO"], 5) + STR(r["T_NUMVAR"], 3)):
        key = worker_key(r["T_NUMERO"], r["T_NUMVAR"])
        if key == prev:
            continue
        en = int(num(r["T_NUMEMP"]))
        if en not in employers:
            continue
        agreement = int(num(r["T_NUMCON"]))
        if agreement not in agreements:
            agreement = int(num(employers[en]["E_NUMCON"]))
        if num(r["T_NUMERO"]) <= 0:
            continue
        left_before = r["T_F_BAJA"] is not None and r["T_F_BAJA"].year < 2018
        if not left_before:
            if r["T_F_NACI"] is None:
                continue
            bad = False
            for c in range(1, 16):
                y = r["T_ANYHIJ%02d" % c].strip()
                if y not in ("", "0") and num(r["T_DIVHIJ%02d" % c]) < 1:
                    bad = True
                    break
            if bad:
                continue
        x = by_name(r, cols["VLTRA"], {"T_CCC": "T_IBAN", "T_NUMCAT": "T_NIVCAT"})
        x["T_NUMCON"] = agreement
        x["T_OCUPACIO"] = (r["T_OCUPACIO"] or "")[:1]
        if x.get("T_CO_COTIZ") in ("Y", "Z"):
            x["T_CO_COTIZ"] = "B"
        elif x.get("T_CO_COTIZ") == "J":
            x["T_CO_COTIZ"] = "A"
        refi = num(r["T_POR_REFI"])
        x["T_POR_REFI"] = NULL if refi == 0 else (0 if refi == -1 else refi)
        x["T_NTRA_SUB"] = NULL if num(r["T_NTRA_SUB"]) == 0 else r["T_NTRA_SUB"]
        for c in range(1, 16):
            nn = "%02d" % c
            if x.get("T_ANYHIJ" + nn) == "A":
                x["T_ANYHIJ" + nn] = "1900"
            elif x.get("T_ANYHIJ" + nn) == "0":
                x["T_ANYHIJ" + nn] = ""
                x["T_DIVHIJ" + nn] = 0
                x["T_MINHIJ" + nn] = 0
        workers[key] = x
        prev = key
    e.put("VLTRA", ("T_NUMERO", "T_NUMVAR"), list(workers.values()),
          strict=("T_POR_REFI", "T_NTRA_SUB", "T_NUMCON"))
    numbers = set(int(num(w["T_NUMERO"])) for w in workers.values())

    # levels the workers use that VLNIV lacks
    have = set((l["N_NUMCON"], l["N_NIVCAT"]) for l in levels)
    for name, active_only in (("ZQ7->ZQ8", True), ("ZQ7->ZQ8(B)", False)):
        for w in sorted(workers.values(), key=lambda w: (w["T_NUMCON"], w.get("T_NIVCAT", ""))):
            k = (w["T_NUMCON"], w.get("T_NIVCAT", ""))
            if k in have or (active_only and num(w.get("T_CAUSABAJ")) != 0):
                continue
            have.add(k)
            levels.append({"N_NUMCON": k[0], "N_NIVCAT": k[1], "N_LINEA": 0, "N_NOMNIV": name})
    e.put("VLNIV", ("N_NUMCON", "N_NIVCAT"), levels)

    def moved_worker(emp_no, tra_no, var_no, optional):
        if int(num(emp_no)) not in employers:
            return False
        if optional and num(tra_no) == 0:
            return True
        return worker_key(tra_no, var_no) in workers

    # worker-linked tables
    afi, line = [], 0
    for r in first_per_key(old("VLAFI").records,
                           lambda r: STR(r["F_NUMEMP"], 3) + STR(r["F_NUMTRA"], 5) + STR(r["F_NUMVAR"], 3) +
                           (r["F_FECHA"].strftime("%Y%m%d") if r["F_FECHA"] else "        ")):
        if not moved_worker(r["F_NUMEMP"], r["F_NUMTRA"], r["F_NUMVAR"], False):
            continue
        line += 1
        x = by_name(r, cols["VLAFI"])
        x["F_LINEA"] = line
        afi.append(x)
    e.put("VLAFI", ("F_LINEA",), afi)

    vsl = []
    recs = [r for r in old("VLVSL").records if 2 <= num(r["V_CONCEPTO"]) <= 30]
    for r in sorted_by(recs, lambda r: STR(r["V_NUMEMP"], 3) + STR(r["V_NUMTRA"], 5)):
        if int(num(r["V_NUMEMP"])) not in employers:
            continue
        if num(r["V_NUMTRA"]) != 0 and int(num(r["V_NUMTRA"])) not in numbers:
            continue
        x = by_name(r, cols["VLVSL"])
        x["V_NUMTRA"] = NULL if num(r["V_NUMTRA"]) == 0 else r["V_NUMTRA"]
        for c in ("V_VUNIT", "V_CANT", "V_IMPORTE"):
            x[c] = r[c]
        x["V_TIP_PER"] = (r["V_TIP_PER"] or "").strip().rjust(2)
        vsl.append(x)
    e.put("VLVSL", None, vsl, strict=("V_NUMTRA", "V_VUNIT", "V_CANT", "V_IMPORTE", "V_FECH_FIN"))

    amounts = ("S_BASECCFI", "S_BASEATFI", "S_BR_ENFCC", "S_BR_ENFAT", "S_BR_ACCCC", "S_BR_ACCAT", "S_BR_MATCC",
               "S_BR_MATAT", "S_DIASVAFI", "S_FINVACFI", "S_FINPEXFI", "S_PRORPEFI", "S_DEVENGFI", "S_LIQUIDFI")
    sal, prev = [], "NNNNNVVVPP"
    for r in sorted_by(old("VLSAL").records,
                       lambda r: STR(r["S_NUMERO"], 5) + STR(r["S_NUMVAR"], 3) + cpad(r["S_PERIODO"], 2)):
        key = worker_key(r["S_NUMERO"], r["S_NUMVAR"]) + cpad(r["S_PERIODO"], 2)
        if key == prev:
            continue
        if not moved_worker(r["S_NUMEMP"], r["S_NUMERO"], r["S_NUMVAR"], False):
            continue
        x = by_name(r, cols["VLSAL"], {"S_NUMERO": "S_NUMTRA"})
        for c in amounts:
            v = num(r[c])
            x[c] = 0 if v == -1 else (NULL if v == 0 else v)
        x["S_PERIODO"] = fix_period(r["S_PERIODO"])
        sal.append(x)
        prev = key
    e.put("VLSAL", ("S_NUMTRA", "S_NUMVAR", "S_PERIODO"), sal, strict=amounts)

    abv, line = [], 0
    for r in sorted_by(old("VLABV").records,
                       lambda r: STR(r["A_NUMEMP"], 3) + STR(r["A_NUMTRA"], 5) + STR(r["A_NUMVAR"], 3)):
        if not moved_worker(r["A_NUMEMP"], r["A_NUMTRA"], r["A_NUMVAR"], False):
            continue
        line += 1
        x = by_name(r, cols["VLABV"])
        x["A_LINEA"] = line
        abv.append(x)
    e.put("VLABV", ("A_LINEA",), abv, strict=("A_FECHA_B",))

    limits = {"E": 4, "F": 2, "G": 3, "H": 4, "I": 2, "K": 3}
    per = []
    for r in first_per_key(old("VLPER").records, lambda r: STR(r["P_NUMERO"], 5)):
        if int(num(r["P_NUMEMP"])) not in employers:
            continue
        key, sub = (r["P_CLV_IRPF"] or "").strip(), (r["P_SUBCLAVE"] or "").strip()
        if key not in "EFGHIJK" or len(key) != 1:
            continue
        m = re.match(r"[+-]?\d+", sub)
        value = int(m.group(0)) if m else 0
        if key == "J":
            value = 0 if sub else value
        elif value > limits[key]:
            value = 1
        x = by_name(r, cols["VLPER"])
        x["P_CLV_IRPF"] = key
        x["P_SUBCLAVE"] = value
        per.append(x)
    e.put("VLPER", ("P_NUMERO",), per)

    ints = {}
    for r in first_per_key(old("VLINT").records, lambda r: STR(r["I_NUMTRAB"], 5) + STR(r["I_NUMVAR"], 3)):
        k = worker_key(r["I_NUMTRAB"], r["I_NUMVAR"])
        if k not in workers:
            continue
        x = by_name(r, cols["VLINT"], {"I_NUMTRAB": "I_NUMTRA"})
        ints[k] = x
    for k, w in workers.items():
        if k not in ints:
            ints[k] = {"I_NUMTRA": w["T_NUMERO"], "I_NUMVAR": w["T_NUMVAR"], "I_DIAS": " " * 367}
    e.put("VLINT", ("I_NUMTRA", "I_NUMVAR"), list(ints.values()))

    # contribution settlements
    lbc, group, counter = [], None, 0
    for r in sorted_by(old("VLLBC").records,
                       lambda r: cpad(r["C_PER_LIQ"], 2) + STR(r["C_EMP"], 3) + cpad(r["C_CCC_SS"], 11) +
                       cpad(r["C_TIP_LIQ"], 3) + STR(r["C_ANO_COT"], 4) + STR(r["C_MES_COT"], 2) +
                       STR(r["C_NASS"], 12) + STR(r["C_TRAB"], 5) + STR(r["C_NUMVAR"], 3) + STR(r["C_DIA_INI"], 2) +
                       cpad(r["C_TIP_DATO"], 1) + STR(r["C_CODIGO"], 3)):
        if not moved_worker(r["C_EMP"], r["C_TRAB"], r["C_NUMVAR"], True):
            continue
        g = (r["C_PER_LIQ"], r["C_CCC_SS"], r["C_TIP_LIQ"], int(num(r["C_EMP"])), int(num(r["C_ANO_COT"])),
             int(num(r["C_MES_COT"])))
        if g != group:
            group, counter = g, 0
        counter += 1
        x = by_name(r, cols["VLLBC"], {"C_PER_LIQ": "C_PERIODO", "C_EMP": "C_NUMEMP", "C_TRAB": "C_NUMTRA"})
        x["C_PERIODO"] = fix_period(r["C_PER_LIQ"])
        x["C_LINEA"] = counter
        if num(r["C_TRAB"]) == 0:
            x["C_NUMTRA"] = x["C_NUMVAR"] = NULL
        nass = "" if r["C_NASS"] is None else "%d" % int(r["C_NASS"])
        x["C_NASS"] = nass.rjust(12, "0") if nass.strip() else ""
        lbc.append(x)
    e.put("VLLBC", ("C_PERIODO", "C_NUMEMP", "C_CCC_SS", "C_TIP_LIQ", "C_ANO_COT", "C_MES_COT", "C_LINEA"), lbc,
          strict=("C_NUMTRA", "C_NUMVAR", "C_FEC_CTL"))

    lcs = []
    recs = [r for r in old("VLLCS").records if r["L_ORIGEN"] in ("I", "C")]
    for r in sorted_by(recs, lambda r: STR(r["L_EMP"], 3) + STR(r["L_TRAB"], 5) + STR(r["L_NUMVAR"], 3)):
        if not moved_worker(r["L_EMP"], r["L_TRAB"], r["L_NUMVAR"], True):
            continue
        if exercise == 2018:
            kind, year, month, period = r["L_TIP_LIQ"], num(r["L_ANO_COT"]), num(r["L_MES_COT"]), r["L_PER_LIQ"]
            if ((kind == "L00" and year < 2018) or (kind == "L13" and year < 2018) or
                    (kind == "L03" and year < 2018 and period.strip() == "A") or
                    (kind == "L03" and year < 2017 and period == "AA") or
                    (kind == "L13" and year == 2018 and month == 1 and period in ("12", "11"))):
                continue
        x = by_name(r, cols["VLLCS"], {"L_PER_LIQ": "L_PERIODO", "L_EMP": "L_NUMEMP", "L_TRAB": "L_NUMTRA"})
        x["L_PERIODO"] = fix_period(r["L_PER_LIQ"])
        if num(r["L_TRAB"]) == 0:
            x["L_NUMTRA"] = x["L_NUMVAR"] = NULL
        x["L_NASS"] = r["L_NASS"].rjust(12, "0") if r["L_NASS"].strip() else ""
        lcs.append(x)
    e.put("VLLCS", None, lcs, strict=("L_NUMTRA", "L_NUMVAR"))

    # nothing of these is moved by the payroll steps
    e.put("VLACU", None, [])
    e.put("VLANX", None, [])
    return e


# ---- the new database ----------------------------------------------------------------

def run(cmd, text, env=None, encoding="cp1252"):
    p = subprocess.run(cmd, input=text.encode(encoding), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    return p.returncode, p.stdout.decode(encoding, errors="replace")


class Database:
    """The new database through its command-line client, one client run per batch of statements."""
    SEP = "|~|"

    def __init__(self, engine, database):
        self.engine, self.database = engine, database
        self.cols, self.texts, self.counts, self.blobs, self.binary = {}, {}, {}, {}, {}
        self.sample = 0   # rows read per table; 0 reads them all

    def query(self, statements):
        sql = "".join(st + ";\n" for st in statements)
        if self.engine == "fb":
            env = dict(os.environ)
            # the login goes through the environment, never on a command line
            env["ISC_USER"] = env.get("ZQ_FB_USER", "")
            env["ISC_PASSWORD"] = env.get("ZQ_FB_PASSWORD", "")
            target = "%s/%s:%s" % (env["ZQ_FB_HOST"], env["ZQ_FB_PORT"], self.database)
            # the database keeps the older tables' Windows-1252 bytes under ISO8859_1
            cmd = ["isql-fb", "-q", "-ch", "ISO8859_1", target]
            rc, out = run(cmd, "SET HEADING OFF;\n" + sql, env)
        else:
            env = dict(os.environ)
            env["MYSQL_PWD"] = env.get("ZQ_MY_PASSWORD", "")
            cmd = ["mariadb", "--no-defaults", "--default-character-set=utf8mb4", "-N", "-B", "-r",
                   "-h", env["ZQ_MY_HOST"], "-P", env["ZQ_MY_PORT"], "-u", env["ZQ_MY_USER"], "-D", self.database]
            rc, out = run(cmd, sql, env, "utf-8")
        if rc != 0 or re.search(r"Statement failed|^ERROR", out, re.M):
            raise RuntimeError("query failed: %s\n%s" % (sql[:300], out[:2000]))
        return out

    def cat(self, parts):
        if self.engine == "fb":
            return " || ".join(parts)
        return "CONCAT(" + ", ".join(parts) + ")"

    def load_columns(self, tables):
        names = ", ".join("'%s'" % t for t in tables)
        if self.engine == "fb":
            out = self.query(["SELECT '#S#' || TRIM(r.RDB$RELATION_NAME) || '|' || TRIM(r.RDB$FIELD_NAME) || '|' || "
                              "f.RDB$FIELD_TYPE || '#E#' FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f "
                              "ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE WHERE r.RDB$RELATION_NAME IN (%s) "
                              "ORDER BY r.RDB$RELATION_NAME, r.RDB$FIELD_POSITION" % names])
        else:
            out = self.query(["SELECT CONCAT('#S#', TABLE_NAME, '|', COLUMN_NAME, '|', DATA_TYPE, '#E#') FROM "
                              "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME IN (%s) "
                              "ORDER BY TABLE_NAME, ORDINAL_POSITION" % names])
        for t in tables:
            self.cols[t], self.texts[t] = [], set()
        for line in re.findall(r"#S#(.*?)#E#", out):
            t, c, kind = line.split("|")
            t, c = t.upper(), c.upper()
            self.cols.setdefault(t, []).append(c)
            # 14 CHAR, 37 VARCHAR, 261 BLOB: the columns that may hold line feeds
            if kind.strip() in ("14", "37", "261"):
                self.texts.setdefault(t, set()).add(c)
            if kind.strip() == "261":
                self.blobs.setdefault(t, set()).add(c)
            # MariaDB's memo columns are binary and hold the Windows-1252 bytes
            # the newer series reads
            if kind.strip().lower() in ("blob", "tinyblob", "mediumblob", "longblob"):
                self.binary.setdefault(t, set()).add(c)
        present = [t for t in tables if self.cols.get(t)]
        if present:
            out = self.query([" UNION ALL ".join(
                "SELECT %s FROM %s" % (self.cat(["'#S#%s|'" % t, "CAST(COUNT(*) AS %s)" %
                                                 ("VARCHAR(20)" if self.engine == "fb" else "CHAR"), "'#E#'"]), t)
                for t in present)])
            for line in re.findall(r"#S#(.*?)#E#", out):
                t, n = line.split("|")
                self.counts[t] = int(n)

    def columns(self, table):
        return self.cols.get(table, [])

    def count(self, table):
        return self.counts.get(table, 0)

    def fetch(self, wanted):
        """Rows of several tables, {table: columns} in, {table: [dict of text or None]} out."""
        statements, plan = [], []
        for table, columns in wanted.items():
            order = ", ".join(self.cols[table][:9])
            # on Firebird a memo goes alone: a long one fills a whole text value
            blobs = [c for c in columns if c in self.blobs.get(table, ())] if self.engine == "fb" else []
            rest = [c for c in columns if c not in blobs]
            parts = [rest[start:start + 30] for start in range(0, len(rest), 30)] + [[c] for c in blobs]
            for part in parts:
                tag = "'#S#%d#'" % len(plan)
                plan.append((table, part))
                items = [tag]
                for i, c in enumerate(part):
                    if i:
                        items.append("'%s'" % self.SEP)
                    if self.engine == "fb":
                        # a cast of a blob to text loses its line feeds: they travel as a mark
                        if c in self.texts.get(table, ()):
                            if c in blobs:
                                # a binary memo shows its bytes once read as the database's text
                                items.append("COALESCE(CAST(CAST(REPLACE(%s, ASCII_CHAR(10), '~LF~') AS "
                                             "VARCHAR(32000) CHARACTER SET OCTETS) AS VARCHAR(32000) CHARACTER SET "
                                             "ISO8859_1), '~N~')" % c)
                            else:
                                items.append("COALESCE(CAST(REPLACE(%s, ASCII_CHAR(10), '~LF~') AS VARCHAR(400)), "
                                             "'~N~')" % c)
                        else:
                            items.append("COALESCE(CAST(%s AS VARCHAR(400)), '~N~')" % c)
                    elif c in self.binary.get(table, ()):
                        # MariaDB's latin1 is Windows-1252, the euro sign included
                        items.append("IFNULL(CONVERT(%s USING latin1), '~N~')" % c)
                    else:
                        items.append("IFNULL(CAST(%s AS CHAR), '~N~')" % c)
                items.append("'#E#'")
                first = "FIRST %d " % self.sample if self.sample and self.engine == "fb" else ""
                limit = " LIMIT %d" % self.sample if self.sample and self.engine == "my" else ""
                statements.append("SELECT %s%s FROM %s ORDER BY %s%s" % (first, self.cat(items), table, order, limit))
        out = self.query(statements) if statements else ""
        result = {t: None for t in wanted}
        chunks = {}
        for m in re.finditer(r"#S#(\d+)#(.*?)#E#", out, re.S):
            chunks.setdefault(int(m.group(1)), []).append(m.group(2))
        for i, (table, part) in enumerate(plan):
            got = chunks.get(i, [])
            if result[table] is None:
                result[table] = [dict() for _ in got]
            for d, ch in zip(result[table], got):
                for c, v in zip(part, ch.split(self.SEP)):
                    d[c] = None if v == "~N~" else v.replace("~LF~", "\n")
        return {t: (r or []) for t, r in result.items()}


# ---- comparison --------------------------------------------------------------------------

def kind_of(values):
    for v in values:
        if v is None:
            continue
        if isinstance(v, bool):
            return "L"
        if isinstance(v, (int, float, decimal.Decimal)):
            return "N"
        if isinstance(v, (datetime.date, datetime.datetime)):
            return "D"
        return "C"
    return "C"


def norm(v, kind, strict):
    if kind == "N":
        if v is None or (isinstance(v, str) and v.strip() == ""):
            return None if strict else "0.0000"
        try:
            return "%.4f" % round(float(v), 4)
        except ValueError:
            return "?" + v
    if kind == "D":
        if v is None:
            return None
        if isinstance(v, (datetime.date, datetime.datetime)):
            return v.strftime("%Y-%m-%d")
        return v[:10]
    if kind == "L":
        return None if v is None else str(v)[:1].upper()
    if v is None:
        return None
    return str(v).replace("\r\n", "\n").rstrip()


MEMOS = {"COMENTARIO", "I_AGENDA", "I_DIAS"}


def compare(db, expected, max_diffs):
    diffs = []
    if not db.cols:
        db.load_columns(sorted(expected.tables))
    wanted = {}
    for table in sorted(expected.tables):
        key, rows, strict = expected.tables[table]
        present = db.columns(table)
        if present and rows:
            wanted[table] = [c for c in present if any(c in r for r in rows)]
    fetched = db.fetch(wanted)
    for table in sorted(expected.tables):
        key, rows, strict = expected.tables[table]
        present = db.columns(table)
        if not present:
            diffs.append("%s: table missing" % table)
            continue
        missing = [c for c in expected.required[table] if c not in present]
        if missing:
            diffs.append("%s: columns missing: %s" % (table, ", ".join(missing)))
        found = db.count(table)
        if found != len(rows):
            diffs.append("%s: %d rows expected, %d found" % (table, len(rows), found))
        if not rows:
            continue
        columns = wanted[table]
        kinds = {c: kind_of(r.get(c) for r in rows) for c in columns}
        for c in columns:
            # a number left blank in every record is still a number
            if all(r.get(c) is None for r in rows) and OLDKIND.get((table, c)) == "N":
                kinds[c] = "N"
        actual = fetched[table]

        def tup(r, is_expected):
            out = []
            for c in columns:
                if is_expected and c not in r:
                    out.append("*")
                    continue
                v = r.get(c)
                # an empty memo may come back as NULL; an empty text may not
                if v is None and not is_expected and c in MEMOS:
                    v = ""
                out.append(norm(v, kinds[c], c in strict))
            return tuple(out)

        keyidx = [columns.index(k) for k in key] if key is not None else None
        exp = [tup(r, True) for r in rows]
        act = [tup(r, False) for r in actual]
        sampled = len(act) < len(exp) and db.sample > 0
        if keyidx is None and sampled:
            pairs = []   # a sample of a table without a key proves nothing row by row
        elif keyidx is None:
            left = sorted(exp, key=str)
            right = sorted(act, key=str)
            pairs = list(zip(left, right))
        else:
            amap = {tuple(a[i] for i in keyidx): a for a in act}
            pairs = []
            for x in exp:
                k = tuple(x[i] for i in keyidx)
                if k not in amap:
                    if not sampled:
                        diffs.append("%s: row %s missing" % (table, dict(zip(key, k))))
                    continue
                pairs.append((x, amap.pop(k)))
            for k in list(amap)[:5]:
                diffs.append("%s: unexpected row %s" % (table, dict(zip(key, k))))
        shown = 0
        for x, a in pairs:
            for c, ev, av in zip(columns, x, a):
                if ev == "*" or ev == av:
                    continue
                if shown < 10:
                    where = dict(zip(key, (x[i] for i in keyidx))) if keyidx else "(row)"
                    diffs.append("%s %s: %s expected %.120r, found %.120r" % (table, where, c, ev, av))
                shown += 1
        if shown > 10:
            diffs.append("%s: %d more differing values" % (table, shown - 10))
        if len(diffs) > max_diffs:
            break
    return diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--folder", required=True)
    ap.add_argument("--company", required=True)
    ap.add_argument("--engine", choices=("fb", "my"), required=True)
    ap.add_argument("--database", required=True)
    ap.add_argument("--max-diffs", type=int, default=60)
    ap.add_argument("--sample", type=int, default=0,
                    help="compare the values of only the first N rows of each table (counts stay complete)")
    ap.add_argument("--dry-run", action="store_true", help="only list the rows expected per table")
    a = ap.parse_args()
    if a.dry_run:
        class Any:
            def __contains__(self, x):
                return True
        cols = {}
        for n in ("VLINI", "VLBAS", "VLCOT", "VLCTR", "VLOCU", "VLTCO", "VLIRP", "VLCON", "VLNIV", "VLEMP", "VLPEI",
                  "VLTRA", "VLAFI", "VLVSL", "VLSAL", "VLABV", "VLPER", "VLINT", "VLLBC", "VLLCS"):
            cols[n] = Any()
        expected = build(a.folder, a.company, cols)
        for n in sorted(expected.tables):
            print("%s\t%d" % (n, len(expected.tables[n][1])))
        return 0
    db = Database(a.engine, a.database)
    db.sample = a.sample
    try:
        names = ["VLINI", "VLBAS", "VLCOT", "VLCTR", "VLOCU", "VLTCO", "VLIRP", "VLCON", "VLNIV", "VLEMP", "VLPEI",
                 "VLTRA", "VLAFI", "VLVSL", "VLSAL", "VLABV", "VLPER", "VLINT", "VLLBC", "VLLCS", "VLACU", "VLANX"]
        db.load_columns(names)
        expected = build(a.folder, a.company, {n: Columns(n, db.columns(n)) for n in names})
        diffs = compare(db, expected, a.max_diffs)
    except RuntimeError as e:
        print(str(e))
        return 2
    total = sum(len(t[1]) for t in expected.tables.values())
    # the steps leave such fields out by design; each one is named all the same
    for line in unmatched_report():
        print(line)
    if diffs:
        print("%d differences (%d rows expected in %d tables):" % (len(diffs), total, len(expected.tables)))
        for d in diffs[:a.max_diffs]:
            print("  " + d)
        return 1
    print("ok: %d rows in %d tables match" % (total, len(expected.tables)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

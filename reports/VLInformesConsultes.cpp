// reports/VLInformesConsultes.cpp: the data queries of the converted payroll
// listings, by listing key. The conversion stores them unchanged.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "reports/VLInformesTransformaZQ7.h"

namespace {

// Both members point to string literals, so nothing is allocated or freed. Sql is a template
// rather than a finished statement: names in square brackets, such as [Expresion_Empresa] or
// [Periodo], are still in the text when it is returned and must be replaced before a database sees
// it. The forms in braces, such as {fn IIF(...)}, are ODBC-style escapes and not placeholders.
// Where a placeholder stands without parentheses of its own, as in AND [Expresion_Empresa], a
// condition containing OR must bring its own, since AND binds more tightly.
struct tQuery {
    const char* Key;
    const char* Sql;
};

// Some texts depend on details that are easy to break. In VLTRVE a T_CAUSABAJ of 0 gives 30703, 1
// gives 30701 and 4 gives 30704; its first SELECT leaves out rows with cause 1 and T_NUMVAR below
// 999 because the last SELECT brings them, so they are not listed twice. VLSADV and VLRADA join
// each VLSAL row twice, as parts 'a' and 'b', so a sum over both parts doubles the amounts. In
// VLLCCL codes 705 to 713 become 200, 701 to 703 become 700, and 704 stays 704.
const tQuery kQueries[] = {
    {"VLTGCR",
        "SELECT * FROM VLCTR ORDER BY C_CODCONT,C_LINEA"},
    {"VLCVFT",
        "SELECT VLCON.*,VLPEI.*\r\n"
        "FROM VLCON\r\n"
        "LEFT JOIN VLPEI ON (C_CLAVE='C') AND (C_NUMCON=C_NUMERO)\r\n"
        "WHERE ([Expresion_Convenios]) AND ([Expresion_Condiciones])\r\n"
        "ORDER BY C_NUMERO"},
    {"VLCVNR",
        "SELECT \r\n"
        "VLCON.*, \r\n"
        "VLPEI.*, \r\n"
        "VLNIV.* \r\n"
        "FROM VLCON \r\n"
        "LEFT JOIN VLPEI ON (C_NUMCON=C_NUMERO) AND (C_CLAVE='C') \r\n"
        "LEFT JOIN VLNIV ON (N_NUMCON=C_NUMERO) \r\n"
        "WHERE [Expresion_Convenios] \r\n"
        "ORDER BY C_NUMERO, N_LINEA "},
    {"VLEMEM",
        "SELECT VLEMP.*,C_SECTOR\r\n"
        "FROM VLEMP\r\n"
        "LEFT JOIN VLCON ON (E_NUMCON = C_NUMERO)\r\n"
        "WHERE [Expresion_Empresas]\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLEMCV",
        "SELECT VLEMP.*,C_SECTOR\r\n"
        "FROM VLEMP\r\n"
        "LEFT JOIN VLCON ON (E_NUMCON = C_NUMERO)\r\n"
        "WHERE [Expresion_Convenio]\r\n"
        "ORDER BY E_NUMCON"},
    {"VLEMET",
        "SELECT * FROM VLEMP WHERE ([Expresion_Empresas]) AND ([Expresion_Condiciones]) ORDER BY [Expresion_Orden]"},
    {"VLTRTR",
        "SELECT VLTRA.*,VLEMP.*,VLCON.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP = E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (T_NUMCON = C_NUMERO)\r\n"
        "WHERE ([Expresion_Trabajadores]) AND ([Expresion_Empresa]) AND (T_NUMVAR=999)\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLTRFT",
        "SELECT VLTRA.*,VLEMP.*,VLCON.*,N_NOMNIV\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP = E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (T_NUMCON = C_NUMERO)\r\n"
        "LEFT JOIN VLNIV ON (T_NUMCON = N_NUMCON) AND (T_NIVCAT = N_NIVCAT)\r\n"
        "WHERE (T_NUMVAR=999) AND ([Expresion_Trabajadores]) AND ([Expresion_Condiciones])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLTRET",
        "SELECT *\r\n"
        "FROM VLTRA\r\n"
        "WHERE (T_NUMVAR=999) AND ([Expresion_Trabajadores]) AND ([Expresion_Condiciones])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLTRVE",
        "SELECT L_FECHA, L_NUMERO, L_NOMBRE, L_NUMERO_CAUSA, L_CAUSA, L_NUMEMP\r\n"
        "FROM (SELECT T.T_F_BAJA AS L_FECHA,\r\n"
        "T.T_NUMERO AS L_NUMERO,\r\n"
        "T.T_NOMBRE AS L_NOMBRE,\r\n"
        "{fn IIF(T.T_CAUSABAJ=0,30703,{fn IIF(T.T_CAUSABAJ=1,30701,30700+T.T_CAUSABAJ)})} AS L_NUMERO_CAUSA,\r\n"
        "'' AS L_CAUSA,\r\n"
        "T.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T\r\n"
        "WHERE ((T.T_F_BAJA IS NOT NULL) AND (T.T_F_BAJA>=[Fecha_Primer_Vencimiento]) AND (T.T_F_BAJA<=[Fecha_Ultimo_Vencimiento]) AND (T.T_CAUSABAJ<>1)) OR \r\n"
        "((T.T_F_BAJA IS NOT NULL) AND (T.T_F_BAJA>=[Fecha_Primer_Vencimiento]) AND (T.T_F_BAJA<=[Fecha_Ultimo_Vencimiento]) AND (T.T_CAUSABAJ=1) AND (T.T_NUMVAR=999))\r\n"
        "UNION ALL\r\n"
        "SELECT T2.T_F_AVISO1 AS L_FECHA,\r\n"
        "T2.T_NUMERO AS L_NUMERO,\r\n"
        "T2.T_NOMBRE AS L_NOMBRE,\r\n"
        "0 AS L_NUMERO_CAUSA,\r\n"
        "T2.T_AVISO1 AS L_CAUSA,\r\n"
        "T2.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T2\r\n"
        "WHERE ((T2.T_F_AVISO1 IS NOT NULL) AND (T2.T_F_AVISO1>=[Fecha_Primer_Vencimiento]) AND (T2.T_F_AVISO1<=[Fecha_Ultimo_Vencimiento]))\r\n"
        "UNION ALL\r\n"
        "SELECT T3.T_F_AVISO2 AS L_FECHA,\r\n"
        "T3.T_NUMERO AS L_NUMERO,\r\n"
        "T3.T_NOMBRE AS L_NOMBRE,\r\n"
        "0 AS L_NUMERO_CAUSA,\r\n"
        "T3.T_AVISO2 AS L_CAUSA,\r\n"
        "T3.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T3\r\n"
        "WHERE ((T3.T_F_AVISO2 IS NOT NULL) AND (T3.T_F_AVISO2>=[Fecha_Primer_Vencimiento]) AND (T3.T_F_AVISO2<=[Fecha_Ultimo_Vencimiento]))\r\n"
        "UNION ALL\r\n"
        "SELECT {fn TIMESTAMPADD('YEAR',T4.T_BRD_ANYS,T4.T_F_ALTA)} AS L_FECHA,\r\n"
        "T4.T_NUMERO AS L_NUMERO,\r\n"
        "T4.T_NOMBRE AS L_NOMBRE,\r\n"
        "30705 AS L_NUMERO_CAUSA,\r\n"
        "'' AS L_CAUSA,\r\n"
        "T4.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T4\r\n"
        "WHERE ((T4.T_BRD_COLE=3262) AND ({fn TIMESTAMPADD('YEAR',T4.T_BRD_ANYS,T4.T_F_ALTA)}>=[Fecha_Primer_Vencimiento]) AND ({fn TIMESTAMPADD('YEAR',T4.T_BRD_ANYS,T4.T_F_ALTA)}<=[Fecha_Ultimo_Vencimiento]))\r\n"
        "UNION ALL\r\n"
        "SELECT {fn TIMESTAMPADD('YEAR',T5.T_BRD_ANYS,T5.T_F_ALTA)} AS L_FECHA,\r\n"
        "T5.T_NUMERO AS L_NUMERO,\r\n"
        "T5.T_NOMBRE AS L_NOMBRE,\r\n"
        "30705 AS L_NUMERO_CAUSA,\r\n"
        "'' AS L_CAUSA,\r\n"
        "T5.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T5\r\n"
        "WHERE (((T5.T_BRD_COLE=3266) OR (T5.T_BRD_COLE=3267)) AND ({fn TIMESTAMPADD('YEAR',T5.T_BRD_ANYS,T5.T_F_ALTA)}>=[Fecha_Primer_Vencimiento]) AND ({fn TIMESTAMPADD('YEAR',T5.T_BRD_ANYS,T5.T_F_ALTA)}<=[Fecha_Ultimo_Vencimiento]))\r\n"
        "UNION ALL\r\n"
        "SELECT T6.T_F_BAJA AS L_FECHA,\r\n"
        "T6.T_NUMERO AS L_NUMERO,\r\n"
        "T6.T_NOMBRE AS L_NOMBRE,\r\n"
        "{fn IIF(V.T_NUMERO IS NULL,30701, {fn IIF(((T6.T_CLV_CONT<>V.T_CLV_CONT) OR (T6.T_PORCJORN<>V.T_PORCJORN)),30731,{fn IIF((T6.T_OCUPACIO<>V.T_OCUPACIO),30732,{fn IIF((T6.T_GRUPO<>V.T_GRUPO),30733,30701)})})})} AS L_NUMERO_CAUSA,\r\n"
        "'' AS L_CAUSA,\r\n"
        "T6.T_NUMEMP AS L_NUMEMP\r\n"
        "FROM VLTRA AS T6\r\n"
        "LEFT JOIN VLTRA AS V ON (T6.T_NUMERO=V.T_NUMERO) AND (V.T_NUMVAR>T6.T_NUMVAR) AND\r\n"
        "(V.T_NUMVAR=(SELECT MIN(M.T_NUMVAR)\r\n"
        "FROM VLTRA AS M \r\n"
        "WHERE (T6.T_NUMERO=M.T_NUMERO) AND (T6.T_NUMVAR<M.T_NUMVAR)))\r\n"
        "WHERE (T6.T_CAUSABAJ=1) AND (T6.T_NUMVAR<999) AND (T6.T_F_BAJA IS NOT NULL) AND (T6.T_F_BAJA>=[Fecha_Primer_Vencimiento]) AND (T6.T_F_BAJA<=[Fecha_Ultimo_Vencimiento])\r\n"
        ") AS L\r\n"
        "LEFT JOIN VLEMP AS E ON (L_NUMEMP=E_NUMERO)\r\n"
        "WHERE [Expresion_Empresa]\r\n"
        "ORDER BY L_FECHA, L_NUMERO"},
    {"VLAFLA",
        "SELECT VLAFI.*, VLEMP.*, VLTRA.*\r\n"
        "FROM VLAFI\r\n"
        "LEFT JOIN VLEMP ON (F_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (F_NUMTRA=T_NUMERO) AND (F_NUMVAR=T_NUMVAR)\r\n"
        "WHERE (F_OPERACIO IN ('A','B','V')) AND [Expresion_Empresa]\r\n"
        "ORDER BY F_NUMEMP, F_NUMTRA, F_NUMVAR, F_FECHA"},
    {"VLRSMT",
        "SELECT * FROM VLEMP WHERE ({fn SUBSTRING(E_MESACUM,[Posicion],1)}<> ' ') ORDER BY E_NUMERO"},
    {"VLSAGC",
        "SELECT * FROM VLTEM ORDER BY L_NUMEMP,L_REGIMEN,L_INSCRIP,L_PERIODO,L_NUMTRA"},
    {"VLLCCT",
        "SELECT VLAFI.*, VLEMP.*, VLTRA.*\r\n"
        "FROM VLAFI\r\n"
        "LEFT JOIN VLEMP ON (F_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (F_NUMTRA=T_NUMERO) AND (F_NUMVAR=T_NUMVAR)\r\n"
        "WHERE (F_OPERACIO<>'B') AND ((F_OPERACIO<>'V') OR (F_CAUS_VAR='MC')) AND [Expresion_Empresa]\r\n"
        "ORDER BY F_NUMEMP, F_NUMTRA, F_NUMVAR, F_FECHA"},
    {"VLTREM",
        "SELECT VLAFI.*, VLEMP.*, VLTRA.*, C_NUMERO, C_SECTOR\r\n"
        "FROM VLAFI\r\n"
        "LEFT JOIN VLEMP ON (F_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (F_NUMTRA=T_NUMERO) AND (F_NUMVAR=T_NUMVAR)\r\n"
        "LEFT JOIN VLCON ON (T_NUMCON=C_NUMERO)\r\n"
        "WHERE (F_OPERACIO=[Seleccion]) AND (F_NUMEMP=[Numero_Empresa])\r\n"
        "ORDER BY F_NUMEMP, F_NUMTRA, F_NUMVAR, F_FECHA"},
    {"VLCEEM",
        "SELECT T.*,VLEMP.*,VLCON.*,VLPEI.*,VLTCO.*\r\n"
        ",V.*,\r\n"
        "V.T_NUMVAR AS VARIACION_SIGUIENTE_CON_ERO,SE.T_NUMVAR AS VARIACION_SEGUNDO_ERO\r\n"
        "FROM VLTRA T\r\n"
        "LEFT JOIN VLEMP ON (T.T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (T.T_NUMCON=C_NUMERO)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T.T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T.T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T.T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T.T_NUMCON=C_NUMCON))\r\n"
        "LEFT JOIN VLTCO ON (T_CL_CNAE=E_E_CNAE)\r\n"
        "LEFT JOIN VLTRA AS V ON (T.T_CAUSABAJ=1) AND\r\n"
        "(T.T_NUMERO=V.T_NUMERO) AND\r\n"
        "(V.T_NUMVAR>T.T_NUMVAR) AND\r\n"
        "(V.T_CAUSABAJ<=1) AND\r\n"
        "(((V.T_CD_1_T='O') AND (V.T_CD_1_V<>'')) OR\r\n"
        "((V.T_CD_2_T='O') AND (V.T_CD_2_V<>'')) OR\r\n"
        "((V.T_CD_3_T='O') AND (V.T_CD_3_V<>'')) OR\r\n"
        "((V.T_CD_4_T='O') AND (V.T_CD_4_V<>'')) OR\r\n"
        "((V.T_CD_5_T='O') AND (V.T_CD_5_V<>''))) AND\r\n"
        "(V.T_NUMVAR=(SELECT MIN(M.T_NUMVAR)\r\n"
        "FROM VLTRA AS M\r\n"
        "WHERE (T.T_NUMERO=M.T_NUMERO) AND (T.T_NUMVAR<M.T_NUMVAR)))\r\n"
        "LEFT JOIN VLTRA AS SE ON (V.T_NUMERO=SE.T_NUMERO) AND\r\n"
        "(SE.T_NUMVAR>V.T_NUMVAR) AND\r\n"
        "(SE.T_CAUSABAJ<=1) AND\r\n"
        "(((SE.T_CD_1_T='O') AND (SE.T_CD_1_V<>'')) OR\r\n"
        "((SE.T_CD_2_T='O') AND (SE.T_CD_2_V<>'')) OR\r\n"
        "((SE.T_CD_3_T='O') AND (SE.T_CD_3_V<>'')) OR\r\n"
        "((SE.T_CD_4_T='O') AND (SE.T_CD_4_V<>'')) OR\r\n"
        "((SE.T_CD_5_T='O') AND (SE.T_CD_5_V<>''))) AND\r\n"
        "(SE.T_NUMVAR=(SELECT COALESCE(MIN(M.T_NUMVAR),999)\r\n"
        "FROM VLTRA AS M\r\n"
        "WHERE (V.T_NUMERO=M.T_NUMERO) AND (V.T_NUMVAR<M.T_NUMVAR)))\r\n"
        "WHERE ([Expresion_Trabajadores]) AND ([Expresion_Empresa])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLLVSE",
        "SELECT VLVSL.*,VLEMP.*,VLCON.*\r\n"
        "FROM VLVSL\r\n"
        "LEFT JOIN VLEMP ON (V_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (E_NUMCON=C_NUMERO)\r\n"
        "WHERE (V_NUMTRA IS NULL) AND [Expresion_Empresas]\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLLVST",
        "SELECT VLVSL.*,VLEMP.*,VLTRA.*,CE.*,\r\n"
        "CT.C_DESCR1 AS V_DT1,\r\n"
        "CT.C_DESCR2 AS V_DT2,\r\n"
        "CT.C_DESCR3 AS V_DT3,\r\n"
        "CT.C_DESCR4 AS V_DT4,\r\n"
        "CT.C_DESCR5 AS V_DT5,\r\n"
        "CT.C_DESCR6 AS V_DT6,\r\n"
        "CT.C_DESCR7 AS V_DT7,\r\n"
        "CT.C_DESCR8 AS V_DT8,\r\n"
        "CT.C_DESCR9 AS V_DT9,\r\n"
        "CT.C_DESCR10 AS V_DT10,\r\n"
        "CT.C_DESCR11 AS V_DT11,\r\n"
        "CT.C_DESCR12 AS V_DT12,\r\n"
        "CT.C_DESCR13 AS V_DT13,\r\n"
        "CT.C_DESCR14 AS V_DT14,\r\n"
        "CT.C_DESCR15 AS V_DT15,\r\n"
        "CT.C_DESCR16 AS V_DT16,\r\n"
        "CT.C_DESCR17 AS V_DT17,\r\n"
        "CT.C_DESCR18 AS V_DT18\r\n"
        "FROM VLVSL\r\n"
        "LEFT JOIN VLEMP ON (V_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON AS CE ON (E_NUMCON=CE.C_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (V_NUMTRA=T_NUMERO)\r\n"
        "LEFT JOIN VLCON AS CT ON (T_NUMCON=CT.C_NUMERO)\r\n"
        "WHERE [Expresion_Trabajadores] AND [Expresion_Empresa]\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLAPVS",
        "SELECT * FROM VLTEM"},
    {"VLLTVS",
        "SELECT VLTRA.*,VLEMP.*,VLVSL.*,VLPEI.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "JOIN VLVSL ON \r\n"
        "((V_NUMTRA IS NULL) AND (V_NUMEMP=T_NUMEMP)) OR\r\n"
        "((V_NUMTRA IS NOT NULL) AND (V_NUMTRA=T_NUMERO))\r\n"
        "WHERE ([Expresion_Trabajadores]) AND ([Expresion_Empresa]) AND (T_NUMVAR=999)\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLLREM",
        "SELECT VLVSL.*,VLEMP.*,VLTRA.*\r\n"
        "FROM VLVSL\r\n"
        "LEFT JOIN VLEMP ON (V_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (V_NUMTRA=T_NUMERO) AND (T_NUMVAR=999)\r\n"
        "WHERE (V_CONCEPTO=[Concepto_Embargos]) AND (T_NUMVAR=999)\r\n"
        "AND [Expresion_Trabajadores] AND [Expresion_Empresa]\r\n"
        "AND [Expresion_Fechas]\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLSADV",
        "SELECT VLTRA.*,VLEMP.*,VLCON.*,VLSAL.*\r\n"
        "FROM VLTRA\r\n"
        "JOIN (SELECT 'a' AS PARTELISTADO, VLSAL.* FROM VLSAL\r\n"
        "UNION ALL\r\n"
        "SELECT 'b' AS PARTELISTADO, VLSAL.* FROM VLSAL) AS VLSAL\r\n"
        "ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR) AND (S_PERIODO=[Periodo])\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (E_NUMCON=C_NUMERO)\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "ORDER BY T_NUMEMP,PARTELISTADO,T_NUMDEP,T_NUMERO,T_NUMVAR"},
    {"VLSASN",
        "SELECT VLSAL.*,VLTRA.*,VLEMP.*,VLCON.*,VLPEI.*\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (T_NUMCON=C_NUMERO)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "AND (S_PERIODO = [Periodo])\r\n"
        "ORDER BY T_NUMEMP,T_NUMDEP,S_NUMTRA,S_NUMVAR"},
    {"VLRECR",
        "SELECT VLSAL.*,VLTRA.*,VLEMP.*,VLCON.*,VLPEI.*,VLINT.*\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (T_NUMCON=C_NUMERO)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "LEFT JOIN VLNIV ON (T_NUMCON=N_NUMCON) AND (T_NIVCAT=N_NIVCAT)\r\n"
        "LEFT JOIN VLINT ON (S_NUMTRA=I_NUMTRA) AND (S_NUMVAR=I_NUMVAR)\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Trabajador] AND [Expresion_Departamento] AND (S_PERIODO=[Periodo])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLRELR",
        "SELECT VLSAL.*,VLEMP.*,VLTRA.*,\r\n"
        "C_PENOM1,C_PENOM2,C_PENOM3,C_PENOM4,C_PENOM5,C_PENOM6\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "AND (S_PERIODO = [Periodo])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLRECC",
        "SELECT VLSAL.*,VLEMP.*,VLTRA.*\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "WHERE (TRIM(T_IBAN)='') AND [Expresion_Empresa] AND [Expresion_Trabajador] AND [Expresion_Departamento] AND (S_PERIODO=[Periodo])\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLRELT",
        "SELECT VLSAL.*,VLEMP.*,VLTRA.*,\r\n"
        "C_PENOM1,C_PENOM2,C_PENOM3,C_PENOM4,C_PENOM5,C_PENOM6\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "WHERE (COALESCE(S_LIQUIDO,0)<>0) AND ({fn LENGTH(COALESCE(T_IBAN,''))}<>0) AND [Expresion_Empresa] AND [Expresion_Banco] AND (S_PERIODO = [Periodo])\r\n"
        "ORDER BY T_NUMEMP,{fn SUBSTRING(T_IBAN,5,4)},T_NUMERO,T_NUMVAR"},
    {"VLCFLC",
        "SELECT E_NUMERO,E_NOMBRE,E_CO_NISS,E_NISS,E_E_CNAE,E_CL_ENTID,E_DOMICILI,E_LOCALIDA,E_NIF,E_TELEFONO,E_E_MAIL,E_CONSTRUC,E_REC_FLC\r\n"
        "FROM (SELECT E_NUMERO,E_NOMBRE,E_CO_NISS1 AS E_CO_NISS,E_NISS1 AS E_NISS,E_E_CNAE,E_CL_ENTID,E_DOMICILI,E_LOCALIDA,E_NIF,E_TELEFONO,E_E_MAIL,E_CONSTRUC,E_REC_FLC\r\n"
        "FROM VLEMP\r\n"
        "WHERE [Expresion_Empresa] AND (E_NISS1 IS NOT NULL) AND (E_NISS1 <> '') AND (E_CONSTRUC IS NOT NULL) AND (E_CONSTRUC <> '') AND ((E_CONSTRUC<>'A') OR ([Periodo]=' 6') OR ([Periodo]='12'))\r\n"
        "UNION ALL\r\n"
        "SELECT E_NUMERO,E_NOMBRE,E_CO_NISS2 AS E_CO_NISS,E_NISS2 AS E_NISS,E_E_CNAE,E_CL_ENTID,E_DOMICILI,E_LOCALIDA,E_NIF,E_TELEFONO,E_E_MAIL,E_CONSTRUC,E_REC_FLC\r\n"
        "FROM VLEMP\r\n"
        "WHERE [Expresion_Empresa] AND (E_NISS2 IS NOT NULL) AND (E_NISS2 <> '') AND (E_CONSTRUC IS NOT NULL) AND (E_CONSTRUC <> '') AND ((E_CONSTRUC<>'A') OR ([Periodo]=' 6') OR ([Periodo]='12'))\r\n"
        "UNION ALL\r\n"
        "SELECT E_NUMERO,E_NOMBRE,E_CO_NISS3 AS E_CO_NISS,E_NISS3 AS E_NISS,E_E_CNAE,E_CL_ENTID,E_DOMICILI,E_LOCALIDA,E_NIF,E_TELEFONO,E_E_MAIL,E_CONSTRUC,E_REC_FLC\r\n"
        "FROM VLEMP\r\n"
        "WHERE [Expresion_Empresa] AND (E_NISS3 IS NOT NULL) AND (E_NISS3 <> '') AND (E_CONSTRUC IS NOT NULL) AND (E_CONSTRUC <> '') AND ((E_CONSTRUC<>'A') OR ([Periodo]=' 6') OR ([Periodo]='12'))\r\n"
        "UNION ALL\r\n"
        "SELECT E_NUMERO,E_NOMBRE,E_CO_NISS4 AS E_CO_NISS,E_NISS4 AS E_NISS,E_E_CNAE,E_CL_ENTID,E_DOMICILI,E_LOCALIDA,E_NIF,E_TELEFONO,E_E_MAIL,E_CONSTRUC,E_REC_FLC\r\n"
        "FROM VLEMP\r\n"
        "WHERE [Expresion_Empresa] AND (E_NISS4 IS NOT NULL) AND (E_NISS4 <> '') AND (E_CONSTRUC IS NOT NULL) AND (E_CONSTRUC <> '') AND ((E_CONSTRUC<>'A') OR ([Periodo]=' 6') OR ([Periodo]='12'))) AS EMPRESAS_FLC\r\n"
        "ORDER BY E_NUMERO, E_NISS"},
    {"VLCILC",
        "SELECT VLABV.*, VLEMP.*, VLTRA.*\r\n"
        "FROM VLABV\r\n"
        "LEFT JOIN VLEMP ON (A_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (A_NUMTRA=T_NUMERO) AND (A_NUMVAR=T_NUMVAR)\r\n"
        "WHERE [Expresion_Empresa]\r\n"
        "ORDER BY A_NUMEMP, A_NUMTRA, A_NUMVAR"},
    {"VLCSMP",
        "SELECT VLTRA.*,VLEMP.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP = E_NUMERO)\r\n"
        "WHERE (T_NUMERO=[Numero_Trabajador]) AND (T_NUMVAR=999)"},
    {"VLCEJU",
        "SELECT VLTRA.*,VLEMP.*,VLTCO.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTCO ON (E_E_CNAE=T_CL_CNAE)\r\n"
        "WHERE (T_NUMERO=[Numero_Trabajador]) AND (T_NUMVAR=999)"},
    {"VLLCCL",
        "SELECT VLLCS.*,VLEMP.*,VLTRA.*,\r\n"
        "{fn IIF(L_CODIGO IN (705,706,707,708,709,710,711,712,713),200,{fn IIF(L_CODIGO IN (701,702,703),700,L_CODIGO)})} AS CODIGO_SUMA\r\n"
        "FROM VLLCS\r\n"
        "LEFT JOIN VLEMP ON (L_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (L_NUMTRA=T_NUMERO) AND (L_NUMVAR=T_NUMVAR)\r\n"
        "WHERE (L_ORIGEN=[Origen]) AND (L_PERIODO=[Periodo])\r\n"
        "AND [Expresion_Liquidacion] AND [Expresion_Regimen]\r\n"
        "AND [Expresion_Empresa] AND [Expresion_Departamento] AND [Expresion_Trabajador]\r\n"
        "ORDER BY [Expresion_Orden]"},
    {"VLBCLR",
        "SELECT T_ESTADO, T_NUMEMP, E_NUMERO, T_NOMEMP, T_CCCEMP, T_TIPLIQ, T_ANO_COT, T_MES_COT, SUM(TREB_CONSO) AS T_TRA_CON, SUM(TREB_NO_CONSO) AS T_TRA_NCO\r\n"
        "FROM (SELECT {fn IIF(C_ESTADO='B',2,{fn IIF(C_ESTADO='L',3,{fn IIF(C_ESTADO='P',4,{fn IIF(C_ESTADO='C',5,1)})})})} AS T_ESTADO,C_NUMEMP AS T_NUMEMP, E_NOMBRE AS T_NOMEMP, C_CCC_SS AS T_CCCEMP,C_TIP_LIQ AS T_TIPLIQ, C_ANO_COT AS T_ANO_COT, C_MES_COT AS T_MES_COT,COUNT(DISTINCT(C_NASS)) AS TREB_CONSO, 0 AS TREB_NO_CONSO\r\n"
        "FROM VLLBC\r\n"
        "LEFT JOIN VLEMP ON (C_NUMEMP=E_NUMERO) AND (E_CLAVE<>999) AND (E_AUT_RED>0)\r\n"
        "WHERE (C_PERIODO = [Periodo])\r\n"
        "AND (C_IND_CONS = '*')\r\n"
        "GROUP BY T_ESTADO, T_NUMEMP, T_NOMEMP, T_CCCEMP, T_TIPLIQ, T_ANO_COT, T_MES_COT\r\n"
        "UNION ALL\r\n"
        "SELECT {fn IIF(C_ESTADO='B',2,{fn IIF(C_ESTADO='L',3,{fn IIF(C_ESTADO='P',4,{fn IIF(C_ESTADO='C',5,1)})})})} AS T_ESTADO,C_NUMEMP AS T_NUMEMP, E_NOMBRE AS T_NOMEMP, C_CCC_SS AS T_CCCEMP,C_TIP_LIQ AS T_TIPLIQ, C_ANO_COT AS T_ANO_COT, C_MES_COT AS T_MES_COT,0 AS TREB_CONSO, COUNT(DISTINCT(C_NASS)) AS TREB_NO_CONSO\r\n"
        "FROM VLLBC\r\n"
        "LEFT JOIN VLEMP ON (C_NUMEMP=E_NUMERO) AND (E_CLAVE<>999) AND (E_AUT_RED>0)\r\n"
        "WHERE (C_PERIODO = [Periodo])\r\n"
        "AND (C_IND_CONS <> '*')\r\n"
        "GROUP BY T_ESTADO, T_NUMEMP, T_NOMEMP, T_CCCEMP, T_TIPLIQ, T_ANO_COT, T_MES_COT\r\n"
        ") AS LIQUIDACIONES\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO) AND (E_CLAVE<>999) AND (E_AUT_RED>0)\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Estado]\r\n"
        "GROUP BY T_ESTADO, T_NUMEMP, E_NUMERO, T_NOMEMP, T_CCCEMP, T_TIPLIQ, T_ANO_COT, T_MES_COT\r\n"
        "ORDER BY T_ESTADO, T_NUMEMP, E_NUMERO, T_NOMEMP, T_CCCEMP, T_TIPLIQ, T_ANO_COT, T_MES_COT"},
    {"VL111",
        "SELECT * FROM VLTEM ORDER BY L_CLV111,L_ORDRE,L_NIF,L_CLVREND,L_TRAPERC,L_NIFTRA"},
    {"VL190",
        "SELECT * FROM VLTEM ORDER BY L_NIFEMP,L_ESPERCEP,L_NIFTRA,L_CLVPERC,L_SUBCLAVE,L_ANODEVEN"},
    {"VLRAAA",
        "SELECT VLTRA.*,VLEMP.*,I_DIAS,C_PEFPA1,C_PEFPA2,C_PEFPA3,C_PEFPA4,C_PEFPA5,C_PEFPA6\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLINT ON (T_NUMERO=I_NUMTRA) AND (T_NUMVAR=I_NUMVAR)\r\n"
        "LEFT JOIN VLPEI ON (C_CLAVE='E') AND (E_NUMERO=C_NUMEMP)\r\n"
        "WHERE (T_F_ALTA<=[Fecha_Final_Ejercicio]) AND ((T_F_BAJA IS NULL) OR (T_F_BAJA>=[Fecha_Inicio_Ejercicio]))\r\n"
        "AND [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "ORDER BY T_NUMEMP,T_NUMDEP,T_NUMERO,T_NUMVAR"},
    {"VLRAAM",
        "SELECT VLTRA.*,VLEMP.*,I_DIAS\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLINT ON (T_NUMERO=I_NUMTRA) AND (T_NUMVAR=I_NUMVAR)\r\n"
        "WHERE (T_F_ALTA<=[Fecha_Final_Ejercicio]) AND ((T_F_BAJA IS NULL) OR (T_F_BAJA>=[Fecha_Inicio_Ejercicio]))\r\n"
        "AND [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "ORDER BY T_NUMEMP,T_NUMDEP,T_NUMERO,T_NUMVAR"},
    {"VLRACV",
        "SELECT VLTRA.*,VLEMP.*,I_DIAS,C_VACG1DI,C_VACG8DI,C_VACFEDEV\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLINT ON (T_NUMERO=I_NUMTRA) AND (T_NUMVAR=I_NUMVAR)\r\n"
        "LEFT JOIN VLPEI ON \r\n"
        "((T_NUMCON=E_NUMCON) AND (C_CLAVE='E') AND (T_NUMEMP=C_NUMEMP)) OR \r\n"
        "((T_NUMCON<>E_NUMCON) AND (C_CLAVE='C') AND (T_NUMCON=C_NUMCON))\r\n"
        "WHERE [Expresion_Fechas] AND [Expresion_Empresa]\r\n"
        "ORDER BY T_NUMEMP,T_NUMERO,T_NUMVAR"},
    {"VLRACA",
        "SELECT VLTRA.*,VLEMP.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "WHERE (T_F_ALTA<=[Fecha_Final_Ejercicio]) AND ((T_F_BAJA IS NULL) OR (T_F_BAJA>=[Fecha_Inicio_Ejercicio]))\r\n"
        "AND [Expresion_Empresa]\r\n"
        "ORDER BY T_NUMEMP,T_NUMERO,T_NUMVAR"},
    {"VLRACP",
        "SELECT VLTRA.*,VLEMP.*\r\n"
        "FROM VLTRA\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "WHERE (T_F_ALTA<=[Fecha_Final]) AND ((T_F_BAJA IS NULL) OR (T_F_BAJA>=[Fecha_Inicial]))\r\n"
        "AND [Expresion_Empresa]\r\n"
        "ORDER BY T_NUMEMP,T_NUMERO,T_NUMVAR"},
    {"VLRADA",
        "SELECT T_NUMEMP,PARTELISTADO,T_NUMDEP,T_NUMERO,T_NUMVAR,\r\n"
        "MAX(T_NOMBRE) AS T_NOMBRE,MAX(C_DESCR1) AS C_DESCR1,\r\n"
        "MAX(C_DESCR2) AS C_DESCR2,MAX(C_DESCR3) AS C_DESCR3,\r\n"
        "MAX(C_DESCR4) AS C_DESCR4,MAX(C_DESCR5) AS C_DESCR5,\r\n"
        "MAX(C_DESCR6) AS C_DESCR6,MAX(C_DESCR7) AS C_DESCR7,\r\n"
        "MAX(C_DESCR8) AS C_DESCR8,MAX(C_DESCR9) AS C_DESCR9,\r\n"
        "MAX(C_DESCR10) AS C_DESCR10,MAX(C_DESCR11) AS C_DESCR11,\r\n"
        "MAX(C_DESCR12) AS C_DESCR12,MAX(C_DESCR13) AS C_DESCR13,\r\n"
        "MAX(C_DESCR14) AS C_DESCR14,MAX(C_DESCR15) AS C_DESCR15,\r\n"
        "MAX(C_DESCR16) AS C_DESCR16,MAX(C_DESCR17) AS C_DESCR17,\r\n"
        "MAX(C_DESCR18) AS C_DESCR18,MAX(E_NOMBRE) AS E_NOMBRE,\r\n"
        "MAX(E_NUM_DEP) AS E_NUM_DEP,MAX(E_IDIOMA) AS E_IDIOMA,\r\n"
        "SUM({ROUND(S_VUNIT1*S_CANT1,2)}) AS SUMTRA1,\r\n"
        "SUM({ROUND(S_VUNIT2*S_CANT2,2)}) AS SUMTRA2,\r\n"
        "SUM({ROUND(S_VUNIT3*S_CANT3,2)}) AS SUMTRA3,\r\n"
        "SUM({ROUND(S_VUNIT4*S_CANT4,2)}) AS SUMTRA4,\r\n"
        "SUM({ROUND(S_VUNIT5*S_CANT5,2)}) AS SUMTRA5,\r\n"
        "SUM({ROUND(S_VUNIT6*S_CANT6,2)}) AS SUMTRA6,\r\n"
        "SUM({ROUND(S_VUNIT7*S_CANT7,2)}) AS SUMTRA7,\r\n"
        "SUM({ROUND(S_VUNIT8*S_CANT8,2)}) AS SUMTRA8,\r\n"
        "SUM({ROUND(S_VUNIT9*S_CANT9,2)}) AS SUMTRA9,\r\n"
        "SUM({ROUND(S_VUNIT10*S_CANT10,2)}) AS SUMTRA10,\r\n"
        "SUM({ROUND(S_VUNIT11*S_CANT11,2)}) AS SUMTRA11,\r\n"
        "SUM({ROUND(S_VUNIT12*S_CANT12,2)}) AS SUMTRA12,\r\n"
        "SUM({ROUND(S_VUNIT13*S_CANT13,2)}) AS SUMTRA13,\r\n"
        "SUM({ROUND(S_VUNIT14*S_CANT14,2)}) AS SUMTRA14,\r\n"
        "SUM({ROUND(S_VUNIT15*S_CANT15,2)}) AS SUMTRA15,\r\n"
        "SUM({ROUND(S_VUNIT16*S_CANT16,2)}) AS SUMTRA16,\r\n"
        "SUM({ROUND(S_VUNIT17*S_CANT17,2)}) AS SUMTRA17,\r\n"
        "SUM({ROUND(S_VUNIT18*S_CANT18,2)}) AS SUMTRA18,\r\n"
        "SUM({fn IIF(T_CALC_PEX='P',S_PROR_PEX,0)}) AS SUMTRA19,\r\n"
        "SUM(S_FINVA_IM+S_FINPE_IM) AS SUMTRA20,\r\n"
        "SUM(S_P_ENFAIM+S_P_ENF_IM+S_P_ENFEIM+S_P_ACCAIM+S_P_ACC_IM+S_P_ACCEIM) AS SUMTRA21,\r\n"
        "SUM(S_S_DEVENG) AS SUMTRA22\r\n"
        "FROM VLTRA\r\n"
        "JOIN (SELECT 'a' AS PARTELISTADO, VLSAL.* FROM VLSAL\r\n"
        "UNION ALL\r\n"
        "SELECT 'b' AS PARTELISTADO, VLSAL.* FROM VLSAL) AS VLSAL\r\n"
        "ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR) AND (S_PERIODO<>' 0')\r\n"
        "LEFT JOIN VLEMP ON (T_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLCON ON (E_NUMCON=C_NUMERO)\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Departamento] AND (T_F_ALTA<=[Fecha_Final_Ejercicio]) AND ((T_F_BAJA IS NULL) OR (T_CAUSABAJ=1) OR (T_F_BAJA>=[Fecha_Inicio_Ejercicio]))\r\n"
        "GROUP BY T_NUMEMP,PARTELISTADO,T_NUMDEP,T_NUMERO,T_NUMVAR\r\n"
        "ORDER BY T_NUMEMP,PARTELISTADO,T_NUMDEP,T_NUMERO,T_NUMVAR"},
    {"VLRACS",
        "SELECT T_NUMEMP,T_NUMDEP,S_NUMTRA,S_NUMVAR,\r\n"
        "MAX(T_NUMERO) AS T_NUMERO, MAX(T_NOMBRE) AS T_NOMBRE,\r\n"
        "MAX(E_NOMBRE) AS E_NOMBRE,\r\n"
        "MAX(E_NUM_DEP) AS E_NUM_DEP,MAX(E_IDIOMA) AS E_IDIOMA,\r\n"
        "SUM(COALESCE(S_S_DEVENG,0)) AS DEVENGO,\r\n"
        "SUM(COALESCE(S_P_ENF_IM,0)+COALESCE(S_P_ACC_IM,0)+COALESCE(S_P_ENFAIM,0)+COALESCE(S_P_ACCAIM,0)) AS PRESTSS\r\n"
        "FROM VLSAL\r\n"
        "LEFT JOIN VLEMP ON (S_NUMEMP=E_NUMERO)\r\n"
        "LEFT JOIN VLTRA ON (S_NUMTRA=T_NUMERO) AND (S_NUMVAR=T_NUMVAR)\r\n"
        "WHERE [Expresion_Empresa] AND [Expresion_Departamento]\r\n"
        "AND (S_PERIODO <> ' 0')\r\n"
        "GROUP BY T_NUMEMP,T_NUMDEP,S_NUMTRA,S_NUMVAR\r\n"
        "ORDER BY T_NUMEMP,T_NUMDEP,S_NUMTRA,S_NUMVAR"},
    {"VLCNAS",
        "SELECT * FROM VLVIR ORDER BY L_EMPRESA, L_GRUP, L_LINEA"},
};

// Listings that share another's query.
const char* const kSameAs[][2] = {
    {"VLSACS", "VLSASN"},
    {"VLCSRE", "VLCSMP"},
    {"VLCSIT", "VLCSMP"},
};

}  // namespace

// Finds the query in two steps: the key is first exchanged for the one whose query it shares, then
// looked up in the table. "vlsacs" becomes "VLSASN" and returns that entry's text. The result is a
// fresh string, so the caller can fill in the bracketed names without touching the table. Line
// ends inside a text are CR LF. An empty or unknown key has no default query and ends in an
// exception, so a caller never receives an empty statement.
std::string PayrollListingQuery(const std::string& key) {
    // The exchange is made on a copy, which keeps the caller's key as it was for the error
    // message.
    std::string k = key;
    // This pass must come before the lookup, since the shared keys have no entry of their own in
    // kQueries. The loop goes on after a match, so a replaced key is compared with the later pairs
    // too: a chain of pairs would be followed only if they stand in the right order. At present no
    // second name is also a first name, so one exchange is the most that happens. Each second name
    // has to exist in kQueries, or its listing ends in the exception below.
    for (auto& s : kSameAs)
        if (SameText(k, s[0])) k = s[1];
    // The search runs from the top and stops at the first match, so a second entry with the same
    // key would never be reached. Case does not matter, but the key is not trimmed and has to
    // match in full: "vl111" finds VL111, while "VL11" finds nothing. The order of the entries has
    // no other effect, and a new one can be added anywhere in the table.
    for (auto& q : kQueries)
        if (SameText(k, q.Key)) return q.Sql;
    // The message names the key as the caller wrote it, not the one it was exchanged for. If the
    // second name of a shared pair were missing from the table, the error would therefore show the
    // first name, and kSameAs would be the place to look.
    throw EConvertError("No query is known for the payroll listing " + key);
}

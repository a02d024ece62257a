// reports/LlistatsMotorDefinicions.h: the unit Llistats.Motor.Definicions: the
// enumerations of the report model, the paper settings of a report, the font
// of text items, and the conversion between centimetres and twips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

enum tLLEnumPapelMedida { tLLTP_NoForzado, tLLTP_DefUsuario, tLLTP_DINA4, tLLTP_DINA5 };
enum tLLEnumPapelOrientacion { tLLTO_NoForzado, tLLTO_Vertical, tLLTO_Apaisado };
enum tLLTipoBanda {
    tLLTB_MembretePagina, tLLTB_InicioInforme, tLLTB_CabeceraPagina, tLLTB_CabeceraGrupo,
    tLLTB_Detalle, tLLTB_PieGrupo, tLLTB_FinalInforme, tLLTB_PiePagina
};
enum tLLRotacion { tLLr0, tLLr90, tLLr180, tLLr270 };
enum tLLAlineacion { tLLaIzquierda, tLLaDerecha, tLLaCentrado, tLLaJustificado };
enum tLLFuentoModoTexto { tLL5cpi, tLL6cpi, tLL10cpi, tLL12cpi, tLL15cpi, tLL17cpi, tLL20cpi };
enum tLLTipusRecortarTexto { tLLRtSi, tLLRtNo, tLLRtAjustarFuente };
enum tLLTipoCampoFormula {
    tLLtcpCaracter, tLLtcpNumerico, tLLtcpMonedaPrograma, tLLtcpFecha, tLLtcpHora, tLLtcpMemorandum
};
enum tLLTipoSumaFormula {
    tLLTipoSumaFormulaNO, tLLTipoSumaFormulaGENERAL, tLLTipoSumaFormulaPAGINA, tLLTipoSumaFormulaGRUPO
};
enum tLLOrientacionLinea { tLLolHorizontal, tLLolVertical, tLLolDiagonal, tLLolContraDiagonal };
enum tLLEstiloLinea { tLLelSolido, tLLelTrazos, tLLelPuntos, tLLelTrazoPunto, tLLelTrazoPuntoPunto };
enum tLLFiguraForma { tLLfrcRectangulo, tLLfrcRectanguloRedondeado, tLLfrcCirculo };
enum tLLFiguraRelleno {
    tLLrrcTransparente, tLLrrcRelleno, tLLrrcLineasH, tLLrrcLineasV, tLLrrcLineasD1, tLLrrcLineasD2,
    tLLrrcRejilla, tLLrrcRejillaD
};
enum tLLtTipoCodigoBarras {
    tLLtcbEAN8, tLLtcbEAN13, tLLtcbEAN128, tLLtcbCode39Std, tLLtcbCode39Ext, tLLtcbCode93Std,
    tLLtcbCode93Ext, tLLtcbCode128, tLLtcbInterleaved25, tLLtcbInterleaved25Industrial,
    tLLtcbInterleaved25Matriz, tLLtcbCodabarr, tLLtcbUPCA, tLLtcbUPCE0, tLLtcbUPCE1,
    tLLtcbCodePostNet, tLLtcbPDF417, tLLtcbQR
};
enum tLLTipusGrafico { tLLtg_Histograma, tLLtg_Histograma_H, tLLtg_Tarta, tLLtg_Lineas };
enum tLLRTFRangoPaginasMembrete { tLLRTFRPM_Todas, tLLRTFRPM_1, tLLRTFRPM_2_N };

// The stream names of each enumeration, in ordinal order.
const std::vector<std::string>& PapelMedidaNames();
const std::vector<std::string>& PapelOrientacionNames();
const std::vector<std::string>& TipoBandaNames();
const std::vector<std::string>& RotacionNames();
const std::vector<std::string>& AlineacionNames();
const std::vector<std::string>& FuenteModoTextoNames();
const std::vector<std::string>& RecortarTextoNames();
const std::vector<std::string>& TipoCampoFormulaNames();
const std::vector<std::string>& TipoSumaFormulaNames();
const std::vector<std::string>& OrientacionLineaNames();
const std::vector<std::string>& EstiloLineaNames();
const std::vector<std::string>& FiguraFormaNames();
const std::vector<std::string>& FiguraRellenoNames();
const std::vector<std::string>& TipoCodigoBarrasNames();
const std::vector<std::string>& TipusGraficoNames();
const std::vector<std::string>& RTFRangoPaginasMembreteNames();

// Centimetres x 1440 / 2.54 to the nearest whole twip, and back.
int CmToTwips(double cm);
double TwipsToCm(int twips);

// The area an item is placed in: items use Left and Top (centimetres).
struct tLLOrigen {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Paper settings of a report; owned by the report, not a component.
class tLLPapel : public TPersistent {
public:
    tLLEnumPapelMedida Tipo = tLLTP_NoForzado;
    double AltoDefUsuarioCm = 0;
    double AnchoDefUsuarioCm = 0;
    tLLEnumPapelOrientacion OrientacionInforme = tLLTO_NoForzado;
    double MargenIzquierdoCm = 0;
    double MargenSuperiorCm = 0;
    double MargenDerechoCm = 0;
    double MargenInferiorCm = 0;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
    void Assign(const TPersistent* source) override;
};

enum tLLFontStyle : uint32_t { tLLfsBold = 1, tLLfsItalic = 2, tLLfsUnderline = 4, tLLfsStrikeOut = 8 };

// The font of labels, formulas and charts, stored as its nested properties
// (Fuente.Charset ... Fuente.Style) the way the class library's font is.
class tLLFuente : public TPersistent {
public:
    static constexpr int PixelsPerInch = 96;
    int Charset = 1;                 // DEFAULT_CHARSET
    int Color = int(0xFF000008);     // clWindowText
    int Height = -11;                // pixels; negative: character height
    std::string Name = "Tahoma";
    uint32_t Style = 0;              // tLLFontStyle bits

    int Size() const;                // points
    void SetSize(int points);

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
    void Assign(const TPersistent* source) override;
};

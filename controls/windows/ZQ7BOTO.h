// controls/ZQ7BOTO.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"

// The framework's buttons and the shared button pictures.

struct TZQ7Point {
    int X = 0, Y = 0;
    bool operator==(const TZQ7Point&) const = default;
};

enum tImatgeaPosar : uint8_t {
    tCap, tBotoAnterior, tBotoSiguiente, tBoto_DEL, tBoto_ESC_Salir, tBoto_ESC_SalirEnfocat, tBoto_F1,
    tBoto_F2, tBoto_F2_EMailFax, tBoto_F2_SerieEMailFax, tboto_F2_Ordre, tboto_F2_Corrector, tBoto_F3,
    tBoto_F3_Desactivat, tBoto_F4, tBoto_F4_Exportar, tBoto_F4_Fitxa, tBoto_F4_Manteniment, tBoto_F4_Proces,
    tBOTO_F4_GrupoBusca, tBOTO_F4_CancelaGrupoBusca, tBOTO_FIN_Carta, tBoto_FIN_eMail, tBoto_FIN_Fax,
    tBoto_FIN_Final, tBoto_FIN_Gravar, tBoto_FIN_PresentarAEAT, tBoto_FIN_Impres, tBoto_FIN_SerieFax,
    tBoto_FIN_SerieEMail, tBoto_FIN_Ultim, tBoto_INI_Cancelar_Camp, tBoto_INI_Cancelar, tBoto_INI_Modificar,
    tBoto_INI_Primer, tBoto_INI_Rectificar, tBoto_INS_Copiar, tBoto_INS_Pegar, tBoto_INS_Rectificar,
    tBoto_INS_Referencia, tBoto_INT_Aceptar, tBoto_INT_AceptarEnfocat, tBoto_INT_Envia, tBoto_INT_EnviaEnfocat,
    tBoto_INT_Gravar, tBoto_INT_GravarEnfocat, tBoto_INT_Imprimir, tBoto_INT_ImprimirEnfocat,
    tBoto_INT_Pantalla, tBoto_INT_PantallaEnfocat, tBotoLlarg_Imprimir, tBotoLlarg_Reintentar,
    tBotoLlarg_Cancelar, tBotoLlarg_Aceptar, tBotoPreview_Amplada, tBotoPreview_Anterior,
    tBotoPreview_Config, tBotoPreview_FGran, tBotoPreview_FPetit, tBotoPreview_Plana, tBotoPreview_Primer,
    tBotoPreview_Real, tBotoPreview_Seguent, tBotoPreview_Ultim, tBoto_Config, tBoto_Redef_Doc,
    tBoto_Redef_Txt, tBoto_Redef_Grafic, tBoto_Asterisc, tBoto_CampsExtra, tBoto_Filtre,
    tBoto_Filtre_Desactivat, tBotoSigneMes, tBotoSigneMenys, tBotoSubstituir, tImatge_Buscar,
    tImatge_Referencia, tImatge_C_Afegits, tImatge_AvPag, tImatge_RePag, tImatge_Espai, tImatge_Asterisc,
    tBoto_HLP_Busca, tBoto_HLP_Busca_Desactivat, tBoto_HLP_Cnt, tBoto_HLP_Font, tBoto_HLP_Impres,
    tBoto_HLP_Dock_ON, tBoto_HLP_Dock_OFF, tTecla_F1, tTecla_F1_Desactivat, tTecla_F2, tTecla_F2_Desactivat,
    tTecla_F3, tTecla_F3_Desactivat, tTecla_F4, tTecla_F4_Desactivat, tTecla_F5, tTecla_F6, tTecla_F7,
    tTecla_F8, tTecla_F9, tTecla_F10, tTecla_F11, tTecla_F12, tTecla_INS, tTecla_INS_Desactivat, tTecla_SUP,
    tTecla_SUP_Desactivat, tTecla_INI, tTecla_INI_Desactivat, tTecla_FIN, tTecla_FIN_Desactivat, tTecla_INT,
    tTecla_INT_Desactivat, tTecla_ESC, tTecla_ESC_Desactivat
};
constexpr int ButtonImageCount = 117;

// The shared pictures, drawn once on first need (EnsureButtonImages); index
// ButtonImages by the tImatgeaPosar ordinal. Nobody else replaces or frees them.
extern TBitmap* ButtonImages[ButtonImageCount];
// Search mark, ascending, descending, search with ascending, search with descending.
extern TBitmap* GridTitleImages[5];
// Touch key backgrounds: up, down (made by the first tZQ4BotoTPV).
extern TBitmap* TouchKeyImages[2];
extern bool TouchKeyLook;
void EnsureButtonImages();
void FreeButtonImages();

// The resource name each picture is known by (empty for tCap).
std::string ButtonImageName(tImatgeaPosar Image);
// Key cap shown on a disabled button: the "_Desactivat" twin of a key cap.
tImatgeaPosar DisabledKeyCap(tImatgeaPosar Image);
// The focused twin of an image, and back.
tImatgeaPosar FocusedImage(tImatgeaPosar Image);
tImatgeaPosar UnfocusedImage(tImatgeaPosar Image);

// Settings of the look the buttons follow (the "/COLOR16" switch is read from
// the global data module).
bool ButtonsColor16();

// Turns Tab, Esc, End, Home, Insert, F2, F3 or F4 pressed in a framework
// control into a click on its window's button: the first component the form
// owns that answers the key (a button bar, an exit bar or a button of the
// key's class) decides, even when its button is disabled; the key then goes
// no further unless it is Tab, End, Home or Insert.
void DispatchButtonKey(TWinControl* Control, uint16_t& Key, TShiftState Shift);
// Whether the focused control is one of the framework's text edits.
bool ActiveControlIsTextEdit();
// Enables or disables the first TZQ7BotoINS of Owner that follows the focus.
void EnableFollowingInsButton(TComponent* Owner, bool Enable);
// Installs DispatchButtonKey and the INS button following in the typed field's services.
void RegisterZQ7BotoServices();
// The application's context help (F1 button); context 0 becomes 1.
extern std::function<void(int Context)> HelpContextHook;

// Where the key cap is drawn: left 6 (7 with visual styles), top 5, one more
// to the right while pressed.
TZQ7Point KeyCapPosition(bool VisualStyles, bool Pressed);

// ---- The buttons -----------------------------------------------------------

// Common drawing and state of every button of the unit.
class TZQ7BotoBase : public TCustomControl {
public:
    explicit TZQ7BotoBase(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int Width, int Height);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    tImatgeaPosar Glyph() const { return glyph_; }
    void SetGlyph(tImatgeaPosar Image);
    tImatgeaPosar KeyCap() const { return keyCap_; }
    void SetKeyCap(tImatgeaPosar KeyCap);
    // The key cap actually drawn (none under "/COLOR16"; the disabled twin when disabled).
    tImatgeaPosar ShownKeyCap() const;
    bool Pressed() const { return pressed_; }
    // A tool-bar button's own picture, drawn instead of the table's image
    // while not empty; its text bases; shown pressed while Down.
    TBitmap OwnGlyph;
    int TextBase = 0, AltTextBase = 0;
    bool Down() const { return down_; }
    void SetDown(bool Value);
    // The class library's public Click.
    virtual void PerformClick() { Click(); }
    void SetEnabled(bool Value) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    virtual void PaintKeyCap();
    std::string caption_;
    tImatgeaPosar glyph_;
    tImatgeaPosar keyCap_;
    bool pressed_ = false;
    bool down_ = false;
    bool longButton_ = false;
};

// Windowed 34x34 button: image and key cap, no caption at run time.
class TZQ7BotoKv : public TZQ7BotoBase {
public:
    explicit TZQ7BotoKv(TComponent* Owner) : TZQ7BotoKv(Owner, tCap, tCap, "") {}
    bool WantArrows = false;
    bool Cancel = false;
    TModalResult ModalResult = mrNone;
    std::string DesignLabel() const { return designLabel_; }
    void SetDibuixEnfocat(tImatgeaPosar Image);
    void SetDibuixDesEnfocat(tImatgeaPosar Image);
    tImatgeaPosar DibuixEnfocatImage() const { return focusedImg_; }

    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

protected:
    TZQ7BotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, const char* Label);
    void Click() override;
    void DoEnter() override;
    void DoExit() override;
    void Paint() override;
    // Image on getting and losing the focus (default: unchanged).
    virtual void FocusImage(bool Focused) {}
    tImatgeaPosar tableImage_;
    tImatgeaPosar focusedImg_ = tCap, unfocusedImg_ = tCap;
    std::string designLabel_;
};

class TZQ7BotoSalir : public TZQ7BotoKv {
public:
    explicit TZQ7BotoSalir(TComponent* Owner);
protected:
    void FocusImage(bool Focused) override;
};
class TZQ7BotoAceptar : public TZQ7BotoKv {
public:
    explicit TZQ7BotoAceptar(TComponent* Owner);
protected:
    void FocusImage(bool Focused) override;
};
class TZQ7BotoPantalla : public TZQ7BotoKv {
public:
    explicit TZQ7BotoPantalla(TComponent* Owner);
    tImatgeaPosar DibuixEnfocat() const { return dibuixEnfocat_; }
    tImatgeaPosar DibuixDesEnfocat() const { return dibuixDesEnfocat_; }
    void SetDibuixEnfocatProp(tImatgeaPosar V) { dibuixEnfocat_ = V; Invalidate(); }
    void SetDibuixDesEnfocatProp(tImatgeaPosar V) { dibuixDesEnfocat_ = V; Invalidate(); }
protected:
    void FocusImage(bool Focused) override;
private:
    tImatgeaPosar dibuixEnfocat_ = tBoto_INT_PantallaEnfocat, dibuixDesEnfocat_ = tBoto_INT_Pantalla;
};
class TZQ7BotoAnterior : public TZQ7BotoKv {
public:
    explicit TZQ7BotoAnterior(TComponent* Owner);
};

// Long 102x34 buttons of the dialog answers: image and caption.
class TZQ7BotoKvLlarg : public TZQ7BotoKv {
public:
    explicit TZQ7BotoKvLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tCap, 0) {}
protected:
    TZQ7BotoKvLlarg(TComponent* Owner, tImatgeaPosar Image, int Tag);
};
class TZQ7BotoOkLlarg : public TZQ7BotoKvLlarg { public: explicit TZQ7BotoOkLlarg(TComponent* Owner); };
class TZQ7BotoCancelLlarg : public TZQ7BotoKvLlarg { public: explicit TZQ7BotoCancelLlarg(TComponent* Owner); };
class TZQ7BotoRetryLlarg : public TZQ7BotoKvLlarg { public: explicit TZQ7BotoRetryLlarg(TComponent* Owner); };
class TZQ7BotoPRNLlarg : public TZQ7BotoKvLlarg { public: explicit TZQ7BotoPRNLlarg(TComponent* Owner); };

// Speed buttons: never take the focus.
class TZQ7SpeedBotoKv : public TZQ7BotoBase {
public:
    explicit TZQ7SpeedBotoKv(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tCap, tCap, 0) {}
    // The control-notification key-down sent to the button directly.
    void NotifyKeyDown(uint16_t& Key, TShiftState Shift);
protected:
    TZQ7SpeedBotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int Tag);
};
class TZQ7BotoConfig : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoConfig(TComponent* Owner); };
class TZQ7BotoF1 : public TZQ7SpeedBotoKv {
public:
    explicit TZQ7BotoF1(TComponent* Owner);
protected:
    void Click() override;
};
class TZQ7BotoF2 : public TZQ7SpeedBotoKv {
public:
    explicit TZQ7BotoF2(TComponent* Owner);
    std::function<bool(TObject* Sender)> OnPreClick;
protected:
    void Click() override;
    void PaintKeyCap() override;
};
class TZQ7BotoF3 : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoF3(TComponent* Owner); };
class TZQ7BotoF4 : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoF4(TComponent* Owner); };

// Steps once on release and repeatedly while held (500 ms, then every 100 ms).
class TZQ7BotoRepeat : public TZQ7SpeedBotoKv {
public:
    bool AutoRepeat = true;
    TTimer* RepeatTimer() const { return timer_.get(); }
    // One tick of the repeat timer.
    void RepeatTick();
protected:
    TZQ7BotoRepeat(TComponent* Owner, tImatgeaPosar Image, int Tag) : TZQ7SpeedBotoKv(Owner, Image, tCap, Tag) {}
    // A disabled record button moves nowhere, clicked or not.
    void Click() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
private:
    std::unique_ptr<TTimer> timer_;
};
class TZQ7BotoAnteriorReg : public TZQ7BotoRepeat { public: explicit TZQ7BotoAnteriorReg(TComponent* Owner); };
class TZQ7BotoSeguentReg : public TZQ7BotoRepeat { public: explicit TZQ7BotoSeguentReg(TComponent* Owner); };

class TZQ7BotoINS : public TZQ7SpeedBotoKv {
public:
    explicit TZQ7BotoINS(TComponent* Owner);
    bool FollowFocus = true;
protected:
    void Click() override;
};
class TZQ7BotoDEL : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoDEL(TComponent* Owner); };
class TZQ7BotoINI : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoINI(TComponent* Owner); };
class TZQ7BotoFIN : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoFIN(TComponent* Owner); };
class TZQ7BotoImprimir : public TZQ7SpeedBotoKv { public: explicit TZQ7BotoImprimir(TComponent* Owner); };

// A 34x34 button whose image is chosen at run time.
class TZQ7BotoFn : public TZQ7BotoBase {
public:
    explicit TZQ7BotoFn(TComponent* Owner);
    void SetImatge(tImatgeaPosar Image);
};

// The caption of a compact two-line button: a text that does not fit with a
// trailing blank loses characters from its end until it fits with "." after it.
std::string CompactCaptionText(const std::string& Text, int Room,
                               const std::function<int(const std::string&)>& TextWidth);

enum tZQ2Boto2LinGlyphEspecial { t06b2lg_Cap, t06b2lg_RePag, t06b2lg_AvPag, t06b2lg_Espai, t06b2lg_Asterisc };

// A 102x34 button with a large key letter and a caption of one or two lines.
class TZQ7Boto2Lin : public TZQ7BotoBase {
public:
    explicit TZQ7Boto2Lin(TComponent* Owner);
    std::string Caption2Lin() const { return caption2Lin_; }
    void SetCaption2Lin(const std::string& Text);
    std::string CaptionLlGran() const { return captionLlGran_; }
    void SetCaptionLlGran(const std::string& Text);
    bool TresPuntsSotaCaptionLlGran() const { return tresPunts_; }
    void SetTresPuntsSotaCaptionLlGran(bool Value);
    bool MostraNoAccessible() const { return noAccessible_; }
    void SetMostraNoAccessible(bool Value);
    tZQ2Boto2LinGlyphEspecial GlyphEspecial() const { return glyphEspecial_; }
    void SetGlyphEspecial(tZQ2Boto2LinGlyphEspecial Value);
    TColor LetterColor;
    TNotifyEvent CustomPaint;
    bool CompactCaption = false;
    int Margin = 4, Spacing = 4;
protected:
    void Paint() override;
private:
    std::string caption2Lin_, captionLlGran_;
    bool tresPunts_ = false, noAccessible_ = false;
    tZQ2Boto2LinGlyphEspecial glyphEspecial_ = t06b2lg_Cap;
};

// Large key of the on-screen keyboard.
class tZQ4BotoTPV : public TZQ7BotoBase {
public:
    explicit tZQ4BotoTPV(TComponent* Owner);
protected:
    void Paint() override;
};
// Corner size of the nine-slice stretch of a touch key picture.
TZQ7Point TouchKeyCorner(int ButtonWidth, int ButtonHeight, int PictureWidth, int PictureHeight);

// A titled frame; Alt with its accelerator focuses FocusControl.
class TZQ7Marc : public TCustomControl {
public:
    explicit TZQ7Marc(TComponent* Owner);
    ~TZQ7Marc() override;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* Control);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool Value);
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor Color);
    TColor FrameHighlightColor() const { return frameHighlight_; }
    void SetFrameHighlightColor(TColor Color);
    // The dialog character (Alt+key): true when it focused FocusControl.
    bool DialogChar(char Key) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
protected:
    void Paint() override;
private:
    std::string caption_;
    TWinControl* focusControl_ = nullptr;
    bool showAccelChar_ = true;
    TColor frameColor_ = 0x004080, frameHighlight_ = 0x00CAE4FF;
};

class TZQ7Bevel : public TCustomControl {
public:
    explicit TZQ7Bevel(TComponent* Owner);
protected:
    void Paint() override;
};

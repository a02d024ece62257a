// listing/ElementClipboard.cpp
#include "listing/ElementClipboard.h"

#include <memory>

#include "core/ZQ7DLG.h"
#include "core/zq7Idiom.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A component has one owner at a time, so it leaves the old one before joining the new. A null
// Owner leaves it without any.
void MoveOwner(TComponent* Component, TComponent* Owner) {
    if (Component->Owner() == Owner) return;
    if (Component->Owner()) Component->Owner()->RemoveComponent(Component);
    if (Owner) Owner->InsertComponent(Component);
}

// A name its new owner does not hold yet: the class name without its "T"
// and the first free number, as a new component gets.
void GiveFreeName(TComponent* Component, TComponent* Owner) {
    // Call this before inserting Component into Owner; afterwards the search would find the
    // component itself and rename it needlessly.
    if (!Owner) return;
    const std::string name = Component->Name();
    if (!name.empty() && !Owner->FindComponent(name)) return;
    std::string base = Component->ClassName();
    if (!base.empty() && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
    // With Etiqueta1 and Etiqueta2 taken, a TEtiqueta becomes Etiqueta3.
    for (int n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        if (!Owner->FindComponent(candidate)) {
            Component->SetName(candidate);
            return;
        }
    }
}

}  // namespace

// The elements themselves, not copies, are moved into a temporary section, written as text and
// moved back. An empty selection or one above the limit gives empty text and moves nothing.
std::string CopyElements(const std::vector<TNouElement*>& Elements) {
    if (Elements.empty() || static_cast<int>(Elements.size()) > kMaxCopiedElements) return {};
    TPlanaDisseny container(nullptr);
    container.Visible = false;
    struct Place {
        TNouElement* e;
        TComponent* owner;
        TListingControl* parent;
    };
    std::vector<Place> places;
    // Each parent's z-order, to put back exactly.
    std::vector<std::pair<TListingControl*, std::vector<TListingControl*>>> orders;
    // Owners, parents and orders are all recorded before the first move, since moving one element
    // already changes its parent's list.
    for (TNouElement* e : Elements) {
        places.push_back({e, e->Owner(), e->Parent()});
        TListingControl* p = e->Parent();
        bool known = !p;
        for (auto& o : orders) known = known || o.first == p;
        if (!known) {
            std::vector<TListingControl*> order;
            for (int i = 0; i < p->ControlCount(); ++i) order.push_back(p->Controls(i));
            orders.push_back({p, order});
        }
    }
    // Owners and parents come first, then the order: bringing each control to the front in the
    // saved sequence leaves the last one on top. If B returned late as A, C, B, the three calls
    // end in A, B, C.
    auto restore = [&] {
        for (const Place& p : places) {
            MoveOwner(p.e, p.owner);
            p.e->SetParent(p.parent);
        }
        for (auto& o : orders)
            for (TListingControl* c : o.second) c->BringToFront();
    };
    std::string text;
    try {
        for (const Place& p : places) {
            MoveOwner(p.e, &container);
            p.e->SetParent(&container);
        }
        TMemoryStream bytes;
        WriteSectionStream(&container, bytes);
        text = ObjectBinaryToText(std::string(static_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size())));
    } catch (...) {
        // A failed write must also give the elements back before the local container goes out of
        // scope as their owner.
        restore();
        throw;
    }
    restore();
    return text;
}

std::vector<TNouElement*> PasteElements(TPlanaDisseny& Section, const std::string& Text) {
    // The text is converted and read into a container first, so Section is not touched until
    // reading has succeeded.
    const std::string binary = ObjectTextToBinary(Text);
    TPlanaDisseny container(nullptr);
    TStringStream in(binary);
    in.SetPosition(0);
    ReadSectionStream(&container, in);
    TInforme* report = Section.Report();
    // An external section owns its elements itself; otherwise they share the section's owner,
    // whose names they must not repeat.
    TComponent* owner = Section.Externa() ? static_cast<TComponent*>(&Section) : Section.Owner();
    std::vector<TNouElement*> pasted;
    bool taller = false;
    while (container.ComponentCount() > 0) {
        // Index 0 each time, because every pass takes that component out of the container;
        // anything that is not an element is deleted.
        TComponent* c = container.Components(0);
        auto* e = dynamic_cast<TNouElement*>(c);
        if (!e) {
            container.RemoveComponent(c);
            delete c;
            continue;
        }
        const bool text = dynamic_cast<TNouWinControl*>(e) != nullptr;
        if (report) {
            e->SetAvaluador(report->Avaluador());
            e->SetFitxerIdioma(report->FitxerIdioma());
            e->SetSelectionList(report->SelectionList());
            if (auto* label = dynamic_cast<TETiqueta*>(e)) label->SetIdioma(report->idioma);
        }
        container.RemoveComponent(e);
        GiveFreeName(e, owner);
        if (owner) owner->InsertComponent(e);
        e->SetParent(&Section);
        // Shifted right and down, so the copy does not cover its original; y grows upward, hence
        // the minus.
        const int mm3 = MillimetresToTwips(3);
        e->SetTwipsBounds(e->TLeft() + mm3, e->TTop() - mm3, e->TWidth(), e->THeight());
        // Only text elements widen the section.
        if (text && Section.TWidth() < e->TLeft() + e->TWidth()) Section.SetTWidth(e->TLeft() + e->TWidth());
        // Heights are negative, so lower means smaller: a top of -500 and height of -300 end at
        // -800, and a section of -600 grows to -800.
        if (e->TTop() + e->THeight() < Section.THeight()) {
            Section.SetTHeight(e->TTop() + e->THeight());
            taller = true;
        }
        pasted.push_back(e);
    }
    // Once after the loop, when the final height is known.
    if (taller && report) report->ArrangeSections();
    return pasted;
}

void DeleteElements(const std::vector<TNouElement*>& Elements) {
    // Refusing one formula keeps that formula only; the loop goes on with the others. Pointers to
    // deleted elements in the caller's list must not be used afterwards.
    for (auto it = Elements.rbegin(); it != Elements.rend(); ++it) {
        // Only a formula that other formulas may name by its identifier asks.
        if (auto* f = dynamic_cast<TFormula*>(*it); f && !Trim(f->Identificador()).empty()) {
            std::string message = CaptionTextOr(40446, "La f\xF3rmula %s tiene identificador. \xBF" "Desea eliminarla?");
            // A translated text without the placeholder is shown as it is.
            const size_t at = message.find("%s");
            if (at != std::string::npos) message.replace(at, 2, Trim(f->Identificador()));
            // Any answer other than 6 keeps the formula.
            if (ShowMessageBox(message, dkWarning, dbYes | dbNo, 0, CaptionTextOr(170, "Atenci\xF3n")) != 6) continue;
        }
        delete *it;
    }
}

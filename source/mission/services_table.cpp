// The services table (form in services_table.h).
#include "mission/services_table.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "core/string_class.h"
#include "items/item_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Only the ASCII letters A-Z are folded. Other bytes pass unchanged, so the result does not depend
// on the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The comparison is exact, while Find ignores case: an entry written "EDA-DV" still matches its
// objects but gets SERVICE_KIND_OTHER.
int32_t Kind_Of(const std::string& name) {
    if (name == "eda-dv")
        return SERVICE_KIND_EDA_DV;
    if (name == "talk-s")
        return SERVICE_KIND_TALK_S;
    return SERVICE_KIND_OTHER;
}

} // namespace

// An entry without a MessageRadius line keeps the radius 0 and so counts as used on request.
bool CServiceRecord::On_Request() const {
    return std::fabs(message_radius) < SERVICE_ON_REQUEST_RADIUS;
}

std::string CServiceRecord::MessageWithPrice(float price) const {
    std::string out = message_text;
    // message_text and price_at are public fields that can change apart, so the mark is checked
    // again before it is cut out. npos must be tested first, because compare throws for a position
    // past the end.
    if (price_at == std::string::npos ||
        out.compare(price_at, std::strlen(SERVICE_PRICE_MARK), SERVICE_PRICE_MARK) != 0)
        return out;
    // The largest float needs 39 digits before the point, so with sign, point and two decimals it
    // fits.
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", double(price));
    out.replace(price_at, std::strlen(SERVICE_PRICE_MARK), number);
    return out;
}

CServices& Services_Table() {
    static CServices table;
    return table;
}

bool CServices::Load(const char* file_name) {
    Clear();
    KeyValueFile f;
    if (!f.Open(file_name, "SERVICES")) {
        Log_Printf("Service file services.inf not found\n");
        return false;
    }
    CServiceRecord* r = nullptr;
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("ServiceType", text)) {
            entries.push_back(std::make_unique<CServiceRecord>());
            r = entries.back().get();
            r->name = text.Text();
            r->kind = Kind_Of(r->name);
            continue;
        }
        if (!r)
            continue;
        int32_t number = 0;
        if (f.Get_String("MessageText", text)) {
            r->message_text = text.Text();
            // Only one of the two "$" is replaced: "Pay $$ now" becomes "Pay %.2f$ now" with
            // price_at 4, and a price of 12.5 later gives "Pay 12.50$ now".
            r->price_at = r->message_text.find("$$");
            if (r->price_at != std::string::npos)
                r->message_text.replace(r->price_at, 1, SERVICE_PRICE_MARK);
        } else if (f.Get_Float("MessageRadius", r->message_radius)) {
        } else if (f.Get_Float("MessageTime", r->message_time)) {
            r->flags |= SERVICE_TIMED;
        } else if (f.Get_String("MessageFlags", text)) {
            if (std::strcmp(text.Text(), "OK_BUTTON") == 0)
                r->flags |= SERVICE_OK_BUTTON;
            else if (std::strcmp(text.Text(), "YES_NO_BUTTON") == 0)
                r->flags |= SERVICE_YES_NO_BUTTON;
        } else if (f.Get_String("SpriteName", text)) {
            // The item table must be loaded before this runs. An unknown name sets the picture to
            // null.
            const CItemInfo* item = Items_Table().Find(text.Text());
            r->picture = item ? item->picture : nullptr;
        } else if (f.Get_Int("RectX", number)) {
            r->rect_x = float(number);
        } else if (f.Get_Int("RectY", number)) {
            r->rect_y = float(number);
        } else if (f.Get_Int("Width", number)) {
            r->width = float(number);
        } else if (f.Get_Int("Height", number)) {
            r->height = float(number);
        }
    }
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("Services table: %s\n", f.Error_Text().Text());
        return false;
    }
    return true;
}

// Entries are tried in file order, so a short name placed before a longer one with the same
// beginning hides it. A query shorter than the entry's name does not match.
CServiceRecord* CServices::Find(const char* text) const {
    const std::string query = Lower(String_class(text ? text : "").File_Title().Text());
    for (const auto& e : entries) {
        const std::string name = Lower(e->name);
        if (query.compare(0, name.size(), name) == 0)
            return e.get();
    }
    return nullptr;
}

// The sellers table (seller types as name prefixes, their goods from the item table) and the
// services table (kinds, message texts with a price, flags, rectangles, pictures, the lookup by
// a path's file title).
#include "tables_fixture.h"

#include "core/log.h"
#include "items/item_tables.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "writers/demo_items.h"

#include <string>
#include <vector>

using namespace tables_test;

namespace {

// The demo's item table under a temporary root (Pistol, Pistol clip, Shotgun ...).
class Trade_Tables : public ::testing::Test {
  protected:
    // Items must be loaded before either table, because sellers' goods and services' pictures are
    // found by looking item names up here. The member root already exists when SetUp runs, so the
    // demo file is written and read below the temporary directory. A failed ASSERT here skips the
    // test body.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    }
    // The item table outlives the fixture, so it is emptied before the next test. The sellers and
    // services tables that point into it are locals of the test bodies and are already gone by
    // now.
    void TearDown() override { Items_Table().Clear(); }
    test::Temp_Data_Root root;
};

// Folds a seller into one line, so that a single comparison checks type, car flag, goods order and
// quantities. It dereferences g.item unchecked, so every goods entry must hold a real item.
std::string Goods_Text(const CSellerInfo& s) {
    std::string text = s.type_name + (s.car_trader ? " (cars):" : ":");
    for (const Seller_Goods& g : s.goods)
        text += test::Format(" %s x %d", g.item->name.Text(), g.quantity);
    return text;
}

} // namespace

TEST_F(Trade_Tables, Sellers_Read_Their_Goods_From_The_Item_Table) {
    // Quantity applies to the goods added last. The 5 after the unknown Teapot reaches neither the
    // Pistol before it, which stays at 3, nor the Shotgun after it, which gets 1.
    root.Write_File("data/sellers.inf", "SELLERSINFO\n"
                                        "Item = Pistol\n" // before any seller: skipped
                                        "Quantity = 9\n"
                                        "SellerType = Gun\n"
                                        "Item = Pistol\nQuantity = 3\n"
                                        "Item = Teapot\nQuantity = 5\n" // no such item
                                        "Item = Shotgun\n"              // no quantity: 1
                                        "SellerType = Gunsmith\nCarTrader = 1\n"
                                        "Quantity = 4\n" // no goods yet: skipped
                                        "Item = Pistol clip\nQuantity = 12\n"
                                        "SellerType = \n");
    CSellersInfo table;
    ASSERT_TRUE(table.Load(SELLERS_TABLE_FILE));
    // The empty SellerType on the last line still opens an entry, hence three and not two.
    ASSERT_EQ(table.Entries().size(), 3u);
    EXPECT_EQ(Goods_Text(*table.Entries()[0]), "Gun: Pistol x 3 Shotgun x 1");
    EXPECT_EQ(Goods_Text(*table.Entries()[1]), "Gunsmith (cars): Pistol clip x 12");
    EXPECT_EQ(table.Entries()[0]->picture, nullptr) << "no item of the seller type's name";
    // File order decides, not the longest match: "Gunsmith Tov" starts with both "Gun" and
    // "Gunsmith" and gets entry 0. The comparison respects case, so "gun" falls through to the
    // empty type, and a null name is looked up like an empty one.
    const struct {
        const char* name;
        int entry; // -1 none
    } finds[] = {
        {"Gun", 0}, {"Gunsmith Tov", 0}, // the first prefix wins
        {"gun", 2}, {"Walker", 2},       // the empty type is a prefix of every name
        {"", 2},    {nullptr, 2},
    };
    for (const auto& f : finds) {
        const CSellerInfo* found = table.FindSeller(f.name);
        EXPECT_EQ(found, f.entry < 0 ? nullptr : table.Entries()[size_t(f.entry)].get())
            << (f.name ? f.name : "null");
    }
    // A file that is not there gives an empty table; a line too long keeps what was read.
    EXPECT_FALSE(table.Load("data\\missing.inf"));
    // The failed load also drops the three entries read before.
    EXPECT_TRUE(table.Entries().empty());
    root.Write_File("data/sellers.inf", "SELLERSINFO\nSellerType = Gun\nItem = " +
                                            std::string(KEYVALUE_MAX_LINE + 10, 'x') +
                                            "\nSellerType = Late\n");
    EXPECT_FALSE(table.Load(SELLERS_TABLE_FILE));
    // False does not mean empty here: reading stops at the long line, Gun stays, and Late is never
    // reached.
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.FindSeller("Late"), nullptr);
}

TEST_F(Trade_Tables, Services_Read_Their_Messages_And_Are_Found_By_File_Title) {
    root.Write_File("data/services.inf",
                    "SERVICES\n"
                    "MessageText = early\n" // before any service: skipped
                    "ServiceType = eda-dv\n"
                    "MessageText = \"Mend it for $$, or %s %d %n?\"\n"
                    "MessageFlags = OK_BUTTON\nMessageFlags = YES_NO_BUTTON\n"
                    "MessageFlags = CANCEL\n"
                    "RectX = 12.7\nRectY = -4\nWidth = 300\nHeight = 90\n"
                    "MessageRadius = 5\n"
                    "SpriteName = Pistol\n"
                    "ServiceType = talk-s\n"
                    "MessageText = $$ then $$\n"
                    "MessageTime = 2.5\n"
                    "SpriteName = Teapot\n"
                    "ServiceType = Talk-S\n"
                    "MessageText = no price\n"
                    "MessageRadius = 0.0005\n");
    CServices table;
    ASSERT_TRUE(table.Load(SERVICES_TABLE_FILE));
    ASSERT_EQ(table.Entries().size(), 3u);
    const CServiceRecord &mend = *table.Entries()[0], &talk = *table.Entries()[1],
                         &other = *table.Entries()[2];
    EXPECT_EQ(mend.kind, SERVICE_KIND_EDA_DV);
    EXPECT_EQ(talk.kind, SERVICE_KIND_TALK_S);
    EXPECT_EQ(other.kind, SERVICE_KIND_OTHER) << "kind words compare exactly";
    // Loading takes the quotes off and turns "$$" into "%.2f$". The float nearest 12.345 lies
    // slightly above it, so two decimals give 12.35.
    EXPECT_EQ(mend.message_text, "Mend it for %.2f$, or %s %d %n?");
    // The price is put in by replacement; the text's own "%" stay as they are.
    EXPECT_EQ(mend.MessageWithPrice(12.345f), "Mend it for 12.35$, or %s %d %n?");
    EXPECT_EQ(talk.message_text, "%.2f$ then $$") << "only the first pair";
    EXPECT_EQ(talk.MessageWithPrice(3), "3.00$ then $$");
    EXPECT_EQ(other.MessageWithPrice(3), "no price");
    // Repeated MessageFlags lines add up, and the word CANCEL sets no bit.
    EXPECT_EQ(mend.flags, SERVICE_OK_BUTTON | SERVICE_YES_NO_BUTTON);
    // This record has no MessageFlags line; the bit comes with its MessageTime.
    EXPECT_EQ(talk.flags, SERVICE_TIMED);
    EXPECT_FLOAT_EQ(talk.message_time, 2.5f);
    // The fraction is dropped: 12.7 becomes 12, not 13.
    EXPECT_FLOAT_EQ(mend.rect_x, 12.0f);
    EXPECT_FLOAT_EQ(mend.rect_y, -4.0f);
    EXPECT_FLOAT_EQ(mend.width, 300.0f);
    EXPECT_FLOAT_EQ(mend.height, 90.0f);
    // The talk record sets no rectangle, so these are the defaults.
    EXPECT_FLOAT_EQ(talk.rect_x, 10.0f);
    EXPECT_FLOAT_EQ(talk.width, 256.0f);
    EXPECT_FLOAT_EQ(talk.height, 128.0f);
    // The record with MessageRadius 5 is not on request; the one without a radius and the one with
    // only 0.0005 are.
    EXPECT_FALSE(mend.On_Request());
    EXPECT_TRUE(talk.On_Request());
    EXPECT_TRUE(other.On_Request());
    EXPECT_EQ(talk.picture, nullptr) << "no item of that name";
    EXPECT_EQ(mend.picture, Items_Table().Find("Pistol")->picture);

    // A record matches when its type word begins the lower-cased title: "talk-shop" starts with
    // "talk-s", while "eda-d" is too short for "eda-dv". Both slash styles end a directory.
    const struct {
        const char* text;
        const CServiceRecord* found;
    } finds[] = {
        {"data\\objects\\EDA-DV-kiosk.tkm", &mend}, // the title lower-cased
        {"eda-dv", &mend},
        {"eda-d.tkm", nullptr},
        {"eda-dv\\kiosk.tkm", nullptr}, // the directory plays no part
        {"models/talk-s2.tkm", &talk},
        {"TALK-SHOP", &talk},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& f : finds)
        EXPECT_EQ(table.Find(f.text), f.found) << (f.text ? f.text : "null");

    std::string logged;
    // A lambda without captures can serve as the plain function pointer, so the string travels
    // through the void pointer. The sink must be removed before logged goes out of scope.
    Log_Set_Sink([](const char* text, void* to) { *static_cast<std::string*>(to) += text; },
                 &logged);
    EXPECT_FALSE(table.Load("data\\missing.inf"));
    Log_Set_Sink(nullptr, nullptr);
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_EQ(logged, "Service file services.inf not found\n");
}

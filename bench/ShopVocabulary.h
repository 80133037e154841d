/*
 * Supplies fixed lists of words and, for each product category, the numbers that shape its
 * products. categories() returns the one structured table, whose rows point into the locations
 * list by index; the other lists are flat and independent of each other. Everything is constant
 * and holds pointers to string literals, so nothing needs freeing. A draw by index depends on a
 * list's length and order, so even a reordering changes what a seed produces. cachedStorePath does
 * not look at these words: raise kGeneratorVersion with an edit, or a store made from the old ones
 * is reused.
 */
#pragma once
// The words the generated shop is made of: a general store in Accra with groceries, household goods,
// clothing and shoes. Brands, suppliers and people are invented; the names only have to read like a
// real shop's, so that text columns have realistic lengths and repeat as much as in a real store.
#include <vector>

namespace vlbench::vocab {

// How the variants of an item differ.
enum class Options { None, Size, Colour, SizeColour, KidsSizeColour, ShoeSizeColour, DiaperSize, Pattern };

// Written in the table as {"Cola"} when it has no variants, which leaves options at None, or as
// {"Mug", O::Colour} when it has.
struct Item {
    const char* name;
    Options options = Options::None;
};

// Rows are filled by position, so the order of the fields is part of the table's format. A field
// added in the middle shifts every value after it, and two swapped flags still compile.
struct Category {
    const char* name;
    // Differs in every row; two categories with the same prefix could produce SKUs that clash.
    const char* code;              // SKU prefix
    // A relative weight, not a percentage: the rows add up to 3900, so the 300 of Beverages is
    // about 7.7 % of the catalogue. Changing one row therefore shifts the part of all the others.
    double share;                  // of the catalogue
    // Runs from 0.3 for Fabrics to 3.0 for Beverages, a factor of ten. It is separate from share:
    // a category can have many products that each sell seldom, as the clothing rows do.
    double demand;                 // how often its products sell, relative to others
    // Each row keeps costLo above zero and below costHi; the lowest cost in the table is 1 and the
    // highest 900.
    double costLo, costHi;         // cost price range in cedis
    // False for Rice & Grains, Bakery and Frozen Food.
    bool taxed;                    // false: the exempt tax group (basic foods)
    // Independent of the tax flag: Dairy & Eggs is both perishable and taxed, while Rice & Grains
    // is neither.
    bool perishable;               // adjustments may be "expired"
    // Set for Beverages, Canned Food, Snacks & Sweets, Stationery and Spices & Seasoning.
    bool packs;                    // bought in cartons of 6, 12 or 24
    // Counts from 0 and must stay below the length of that list, at present 12; a vector's [] does
    // not check it. Several categories may share a place, as Dairy & Eggs and Frozen Food share 3,
    // the Cold Room.
    int location;                  // index into locations()
    // Must not be empty: Rng::pick on an empty list would still read element 0.
    std::vector<Item> items;
    // Belongs to the whole category rather than to one item, so each entry has to read acceptably
    // after any item of the row, and odd pairs such as "Eggs" with "500g" are possible.
    std::vector<const char*> qualifiers;   // sizes of plain items, styles of items with options
};

// The table is built on the first call and shared from then on, so callers get a reference that
// stays valid and should not copy it. As a function it can also be used during static
// initialisation, when the plain lists below may not be ready yet.
inline const std::vector<Category>& categories() {
    using O = Options;
    // Read a row as name, code, share, demand, lowest and highest cost, taxed, perishable, packs,
    // location. Rice & Grains thus has weight 180, demand 2.2, costs from 8 to 600, all three
    // flags off, and location 1, "Aisle 2 — Dry Foods".
    static const std::vector<Category> list = {
        {"Beverages", "BEV", 300, 3.0, 2, 40, true, false, true, 0,
         {{"Malt Drink"}, {"Orange Juice"}, {"Pineapple Juice"}, {"Mineral Water"}, {"Cola"}, {"Energy Drink"},
          {"Tea Bags"}, {"Instant Coffee"}, {"Cocoa Drink"}, {"Lemon Soda"}},
         {"330ml", "500ml", "1L", "1.5L", "6 x 330ml", "250g"}},
        {"Rice & Grains", "RIC", 180, 2.2, 8, 600, false, false, false, 1,
         {{"Jasmine Rice"}, {"Perfumed Rice"}, {"Brown Rice"}, {"Maize Flour"}, {"Gari"}, {"Millet"},
          {"Oats"}, {"Black-eyed Beans"}, {"Wheat Flour"}, {"Semolina"}},
         {"1kg", "2kg", "5kg", "10kg", "25kg"}},
        {"Cooking Oil", "OIL", 80, 1.6, 10, 450, true, false, false, 1,
         {{"Vegetable Oil"}, {"Palm Oil"}, {"Groundnut Oil"}, {"Coconut Oil"}, {"Sunflower Oil"}},
         {"500ml", "1L", "2L", "5L", "25L"}},
        {"Canned Food", "CAN", 200, 2.0, 3, 80, true, false, true, 1,
         {{"Sardines"}, {"Tomato Paste"}, {"Corned Beef"}, {"Baked Beans"}, {"Mackerel in Tomato Sauce"},
          {"Evaporated Milk"}, {"Sweet Corn"}, {"Green Peas"}, {"Tuna Chunks"}},
         {"70g", "155g", "210g", "400g", "2.2kg"}},
        {"Snacks & Sweets", "SNK", 220, 2.6, 1, 50, true, false, true, 2,
         {{"Chocolate Bar"}, {"Cream Biscuits"}, {"Plantain Chips"}, {"Roasted Groundnuts"}, {"Toffees"},
          {"Butter Cookies"}, {"Crackers"}, {"Chin Chin"}, {"Popcorn"}, {"Chewing Gum"}},
         {"25g", "50g", "100g", "200g", "500g"}},
        {"Dairy & Eggs", "DAI", 90, 2.0, 5, 150, true, true, false, 3,
         {{"Powdered Milk"}, {"Yoghurt"}, {"Butter"}, {"Cheese Slices"}, {"Margarine"}, {"Fresh Milk"}, {"Eggs"}},
         {"200g", "400g", "500g", "1kg", "Tray of 30"}},
        {"Toiletries", "TOI", 260, 1.5, 3, 90, true, false, false, 4,
         {{"Bath Soap"}, {"Toothpaste"}, {"Toothbrush"}, {"Shampoo"}, {"Body Lotion"}, {"Deodorant"},
          {"Tissue Rolls"}, {"Shower Gel"}, {"Sanitary Pads"}, {"Shaving Sticks"}},
         {"100g", "150ml", "250ml", "400ml", "Pack of 4", "Pack of 10"}},
        {"Cleaning", "CLN", 160, 1.3, 4, 120, true, false, false, 4,
         {{"Washing Powder"}, {"Bleach"}, {"Dishwashing Liquid"}, {"Floor Cleaner"}, {"Scouring Sponges"},
          {"Air Freshener"}, {"Toilet Cleaner"}, {"Bar Soap"}},
         {"500g", "750ml", "1L", "2kg", "5L"}},
        {"Baby Care", "BAB", 90, 1.2, 5, 250, true, false, false, 5,
         {{"Diapers", O::DiaperSize}, {"Baby Wipes"}, {"Baby Powder"}, {"Baby Oil"}, {"Infant Formula"}, {"Baby Lotion"}},
         {"Small", "Large", "Pack of 40", "Pack of 80", "400g"}},
        {"Cosmetics", "COS", 150, 0.9, 5, 300, true, false, false, 5,
         {{"Hair Cream"}, {"Lip Balm"}, {"Nail Polish", O::Colour}, {"Face Powder", O::Colour}, {"Perfume"},
          {"Hair Extensions", O::Colour}, {"Lipstick", O::Colour}},
         {"50ml", "100ml", "Travel Size", "Classic", "Deluxe"}},
        {"Stationery", "STA", 150, 0.8, 1, 120, true, false, true, 6,
         {{"Exercise Book"}, {"Ballpoint Pens"}, {"Pencils"}, {"A4 Paper Ream"}, {"Envelopes"},
          {"Permanent Marker", O::Colour}, {"Notebook"}, {"Glue Stick"}, {"Mathematical Set"}},
         {"Pack of 10", "40 Leaves", "80 Leaves", "Single", "Box of 50"}},
        {"Kitchenware", "KIT", 150, 0.5, 8, 600, true, false, false, 7,
         {{"Cooking Pot"}, {"Frying Pan"}, {"Plastic Bowl"}, {"Cutlery Set"}, {"Kitchen Knife"}, {"Mug", O::Colour},
          {"Plate Set"}, {"Cooler Box", O::Colour}, {"Thermos Flask"}},
         {"Small", "Medium", "Large", "24cm", "Set of 6"}},
        {"Household", "HHD", 150, 0.8, 2, 400, true, false, false, 7,
         {{"LED Bulb"}, {"Candles"}, {"Matches"}, {"Extension Cord"}, {"Bucket", O::Colour}, {"Broom"},
          {"Mosquito Coil"}, {"Plastic Chair", O::Colour}, {"Doormat"}},
         {"9W", "Pack of 6", "4-Way", "Large", "Small"}},
        {"Electronics", "ELE", 170, 0.5, 10, 600, true, false, false, 8,
         {{"Phone Charger"}, {"Earphones"}, {"AA Batteries"}, {"Power Bank"}, {"USB Cable"}, {"Rechargeable Torch"},
          {"FM Radio"}, {"Phone Case", O::Colour}, {"Wall Fan"}},
         {"Type-C", "10000mAh", "Pack of 4", "1m", "2m", "Standard"}},
        {"Men's Clothing", "MEN", 260, 0.35, 20, 350, true, false, false, 9,
         {{"T-Shirt", O::SizeColour}, {"Polo Shirt", O::SizeColour}, {"Jeans", O::SizeColour}, {"Shorts", O::SizeColour},
          {"Long-Sleeve Shirt", O::SizeColour}, {"Socks", O::SizeColour}, {"Trousers", O::SizeColour}, {"Smock", O::Size}},
         {"Classic", "Slim Fit", "Printed", "Striped", "Plain", "Casual"}},
        {"Women's Clothing", "WMN", 260, 0.35, 20, 400, true, false, false, 9,
         {{"Dress", O::SizeColour}, {"Blouse", O::SizeColour}, {"Skirt", O::SizeColour}, {"Leggings", O::SizeColour},
          {"Headscarf", O::Colour}, {"Kaba Top", O::SizeColour}, {"Nightgown", O::SizeColour}},
         {"Classic", "Floral", "Printed", "Elegant", "Plain", "Casual"}},
        {"Children's Clothing", "KID", 180, 0.35, 15, 200, true, false, false, 9,
         {{"School Uniform", O::KidsSizeColour}, {"T-Shirt", O::KidsSizeColour}, {"Shorts", O::KidsSizeColour},
          {"Dress", O::KidsSizeColour}, {"Pyjamas", O::KidsSizeColour}, {"Sweater", O::KidsSizeColour}},
         {"Classic", "Printed", "Cartoon", "Plain", "Striped"}},
        {"Footwear", "FTW", 180, 0.35, 15, 450, true, false, false, 10,
         {{"Sandals", O::ShoeSizeColour}, {"Slippers", O::ShoeSizeColour}, {"Sneakers", O::ShoeSizeColour},
          {"School Shoes", O::ShoeSizeColour}, {"Flip Flops", O::ShoeSizeColour}, {"Canvas Shoes", O::ShoeSizeColour},
          {"Ahenema Sandals", O::ShoeSizeColour}},
         {"Classic", "Leather", "Sport", "Comfort", "Casual"}},
        {"Fabrics", "FAB", 90, 0.3, 40, 900, true, false, false, 9,
         {{"Wax Print", O::Pattern}, {"Kente Cloth", O::Pattern}, {"Batik", O::Pattern}, {"Lace", O::Pattern},
          {"Cotton Voile", O::Pattern}},
         {"6 Yards", "12 Yards", "Half Piece", "Premium", "Classic"}},
        {"Spices & Seasoning", "SPC", 150, 1.6, 1, 60, true, false, true, 2,
         {{"Salt"}, {"Sugar"}, {"Stock Cubes"}, {"Curry Powder"}, {"Black Pepper"}, {"Shito"}, {"Ginger Powder"},
          {"Dawadawa"}, {"Chilli Powder"}},
         {"50g", "100g", "250g", "500g", "1kg"}},
        {"Bakery", "BAK", 60, 2.4, 2, 30, false, true, false, 0,
         {{"Sugar Bread"}, {"Tea Bread"}, {"Butter Bread"}, {"Meat Pie"}, {"Doughnuts"}, {"Rock Buns"}},
         {"Small", "Medium", "Large", "Pack of 6"}},
        {"Frozen Food", "FRZ", 80, 1.5, 15, 400, false, true, false, 3,
         {{"Chicken Wings"}, {"Frozen Tilapia"}, {"Sausages"}, {"Chicken Drumsticks"}, {"Minced Beef"}, {"Mackerel"}},
         {"500g", "1kg", "2kg", "Carton 10kg"}},
        {"Hardware", "HDW", 150, 0.4, 3, 500, true, false, false, 11,
         {{"Padlock"}, {"Claw Hammer"}, {"Wire Nails"}, {"Screwdriver Set"}, {"Emulsion Paint", O::Colour},
          {"Measuring Tape"}, {"Cable Ties"}, {"PVC Pipe"}},
         {"1kg", "4L", "20L", "5m", "Small", "Large"}},
        {"Bags & Accessories", "BAG", 140, 0.4, 10, 500, true, false, false, 10,
         {{"School Bag", O::Colour}, {"Handbag", O::Colour}, {"Wallet", O::Colour}, {"Umbrella", O::Colour},
          {"Belt", O::Size}, {"Sunglasses"}, {"Wristwatch"}, {"Travel Bag", O::Colour}},
         {"Classic", "Leather", "Canvas", "Premium"}},
    };
    return list;
}

// Some words recur in other lists: "Volta" is also a supplier place and "Bonsu" a surname. A word
// alone does not tell which list it came from.
inline const std::vector<const char*> brands = {
    "Akwaaba", "Sika", "Nkabom", "Obaa Yaa", "Eden", "Royal", "Tropic", "Volta", "Savanna", "Coastal",
    "Harmattan", "Adom", "Nyame Dua", "Bonsu", "Asanteman", "Kasa", "Zongo", "Praise", "Morning Star", "Golden Palm"};

// In rising order, as are the other size lists, so a run of neighbouring entries makes a
// believable range such as M to XL. Crossed with the ten colours, the full grid would be 50
// variants.
inline const std::vector<const char*> sizes = {"S", "M", "L", "XL", "XXL"};
// Six sizes, for the items marked KidsSizeColour, which occur only in Children's Clothing.
inline const std::vector<const char*> kidsSizes = {"2-3Y", "4-5Y", "6-7Y", "8-9Y", "10-11Y", "12-13Y"};
// Kept as text like the other options, although they look like numbers. Eleven sizes by the four
// shoe colours would make 44 variants.
inline const std::vector<const char*> shoeSizes = {"36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46"};
// "Small" and "Large" are also qualifiers in the Baby Care row, so the text alone does not show
// whether it is a size option or a qualifier.
inline const std::vector<const char*> diaperSizes = {"Newborn", "Small", "Medium", "Large", "Extra Large"};
inline const std::vector<const char*> colours = {"Black", "White", "Navy", "Grey", "Red", "Green", "Blue", "Brown", "Yellow", "Pink"};
// A shorter list than colours, and each entry also occurs there.
inline const std::vector<const char*> shoeColours = {"Black", "Brown", "White", "Navy"};
// Serves the Pattern option, which only the items of Fabrics use.
inline const std::vector<const char*> patterns = {"Adinkra", "Kente Gold", "Blue Waves", "Red Blossom", "Green Leaf",
                                                  "Sunset", "Royal Purple", "Ocean Dots"};

// The order is fixed by Category::location, so add new places at the end. Removing "Cold Room",
// for example, would move Dairy & Eggs to "Aisle 4 — Toiletries" without any error. The dashes are
// not ASCII, so read these strings as UTF-8 and not as Latin-1.
inline const std::vector<const char*> locations = {
    "Aisle 1 — Drinks", "Aisle 2 — Dry Foods", "Aisle 3 — Snacks & Spices", "Cold Room", "Aisle 4 — Toiletries",
    "Aisle 5 — Baby & Beauty", "Stationery Shelf", "Aisle 6 — Home", "Electronics Counter", "Clothing Racks",
    "Shoe Wall", "Back Store — Hardware"};

// 55 first names with the 42 surnames below give 2310 pairs. A shop with more people than that
// must repeat full names, so a name cannot serve as a key.
inline const std::vector<const char*> firstNames = {
    "Kwame", "Kofi", "Kwabena", "Kwaku", "Yaw", "Kwasi", "Kojo", "Kweku", "Ama", "Akosua", "Abena", "Akua", "Yaa",
    "Afua", "Adwoa", "Efua", "Esi", "Ekua", "Araba", "Nana", "Mawuli", "Selorm", "Edem", "Elikem", "Dzifa", "Sena",
    "Fafa", "Abdul", "Fatima", "Ibrahim", "Aisha", "Musah", "Zainab", "Samuel", "Grace", "Emmanuel", "Comfort",
    "Daniel", "Mercy", "Joseph", "Gifty", "Michael", "Patience", "Isaac", "Esther", "Prince", "Joyce", "Richard",
    "Vida", "Eric", "Linda", "Felix", "Priscilla", "Benjamin", "Rita"};

// "Owusu" is also the start of "Owusu-Ansah", so a search by prefix finds both.
inline const std::vector<const char*> surnames = {
    "Mensah", "Boateng", "Owusu", "Asante", "Osei", "Darko", "Adjei", "Appiah", "Agyeman", "Ofori", "Amoah",
    "Antwi", "Addo", "Acheampong", "Quaye", "Tetteh", "Lartey", "Nartey", "Ankrah", "Quartey", "Agbeko", "Amegah",
    "Dzidzornu", "Kpodo", "Mohammed", "Abubakar", "Issah", "Alhassan", "Yeboah", "Frimpong", "Bonsu", "Danso",
    "Sarpong", "Kyei", "Gyamfi", "Oppong", "Asamoah", "Badu", "Fosu", "Amankwah", "Owusu-Ansah", "Annan"};

// Each form holds exactly one marker, {S} or {F}, which has to be replaced as text. QString::arg
// would leave it standing, since it looks for %1 as in supplierForms.
inline const std::vector<const char*> businessForms = {
    "{S} Provisions", "{F}'s Mini Mart", "{S} & Sons Enterprise", "{S} Ventures", "{F}'s Chop Bar", "{S} Cold Store",
    "{S} Trading", "{F}'s Kiosk", "{S} Catering Services", "{S} Family Store"};

// Nothing links a neighbourhood to a street, so a pair of the two need not exist on a map. The 22
// here and 12 streets allow 264 combinations.
inline const std::vector<const char*> neighbourhoods = {
    "Osu", "Labone", "Cantonments", "East Legon", "Madina", "Adenta", "Dansoman", "Kaneshie", "Achimota", "Teshie",
    "Nungua", "Tema Community 1", "Kasoa", "Spintex", "Dzorwulu", "Airport Residential", "Lapaz", "Abeka", "Haatso",
    "Dome", "Kokomlemle", "Abelemkpe"};

inline const std::vector<const char*> streets = {
    "Oxford Street", "Ring Road East", "Liberation Road", "Spintex Road", "Boundary Road", "Aviation Road",
    "Lagos Avenue", "Independence Avenue", "Kanda Highway", "Nsawam Road", "Osu Badu Street", "Ablade Road"};

// Strings, because the leading zero is part of the number: as an integer it would be lost, and 024
// written in C++ is octal for 20.
inline const std::vector<const char*> mobilePrefixes = {"024", "054", "055", "059", "020", "050", "026", "027", "057"};

// With the six forms below these twenty places give 120 different supplier names; beyond that a
// name must repeat or be told apart in some other way.
inline const std::vector<const char*> supplierPlaces = {
    "Volta", "Golden Coast", "Kumasi", "Tema Harbour", "Accra Central", "Sunyani", "Northern Star", "Ashanti",
    "Obuasi", "Takoradi", "Cape Coast", "Savannah", "Keta", "Nsawam", "Koforidua", "Tamale", "Winneba", "Ho",
    "Akosombo", "Kintampo"};
// The %1 is the marker of QString::arg: "Volta" in the first form gives "Volta Trading Ltd". A new
// form needs it too, or every supplier made from it would have the same name.
inline const std::vector<const char*> supplierForms = {
    "%1 Trading Ltd", "%1 Distributors", "%1 Wholesale", "%1 Imports", "%1 Supplies", "%1 Agencies"};

// Free text with no data behind it; nothing in the entry ties it to a kind of customer.
inline const std::vector<const char*> customerNotes = {
    "Prefers mobile money", "Regular on Saturdays", "Call before delivery", "Buys for a school canteen",
    "Wholesale terms agreed with the manager", "Ask for the invoice by e-mail"};

// The text carries no facts about its sale: "Paid in two parts" by itself says nothing about the
// payments recorded.
inline const std::vector<const char*> saleNotes = {
    "Delivered to the customer's shop", "Paid in two parts", "Customer will collect tomorrow", "Gift wrapped",
    "Delivery by the shop's rider"};

// Not linked to a category either, so "Sold by the carton as well" does not imply the packs flag.
inline const std::vector<const char*> productNotes = {"Fragile", "Sold by the carton as well", "Keep away from sunlight",
                                                     "Popular at Christmas", "Check the expiry dates on delivery"};

// Reasons are kept in two lists so that the text can agree with what happens to the goods. These
// fit items that can be sold again; a reason such as "Faulty item" here would contradict the stock
// going back up.
inline const std::vector<const char*> returnReasonsRestocked = {
    "Wrong size", "Customer changed mind", "Duplicate purchase", "Wrong colour", "Bought the wrong item"};
// For goods that do not return to the shelf. No reason stands in both lists, so the text alone
// tells which kind of return it was.
inline const std::vector<const char*> returnReasonsDamaged = {
    "Faulty item", "Damaged packaging", "Expired on purchase", "Broken on arrival"};

// Each of these explains why stock went down, so none suits an adjustment that adds stock.
inline const std::vector<const char*> adjustmentNotesLoss = {
    "Found broken on the shelf", "Missing after the shelf count", "Water damage in the store room",
    "Customer dropped it", "Torn packaging"};
// These name a count or a find rather than damage. "Found in the back store" reads naturally only
// where the stock goes up, while the others suit a correction in either direction.
inline const std::vector<const char*> adjustmentNotesCount = {"Shelf count", "Counted during stock-take",
                                                             "Found in the back store", "Recount after delivery"};

} // namespace vlbench::vocab

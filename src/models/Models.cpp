/*
 * Builds the one in-memory description of the database. Each describe() ties a record type's field
 * ids, stored names and struct members together; Registry gathers the results, links the two sides
 * of each relationship and derives the SQL for tables and indexes. The order inside it matters:
 * schemas are filled first, inverses are then paired by name, and the DDL comes last. The
 * functions at the end hand out const references into that single Registry, which is built on
 * first use, and makeTable() binds a typed table to its schema. The macro stands above the
 * includes because headers can only react to it once it is defined.
 */
#define VL_STORE_INTERIOR
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "models/StoreInterior.h"

namespace vl {

// The quoted names become column names in the generated CREATE TABLE, so renaming one changes the
// stored format and not just a label. Settings have no id field: a row is known only by the pk
// that buildDDL() adds to each entity table.
EntitySchema AppSettings::describe() {
    using F = AppSettings::F;
    using X = AppSettings::Fields;
    return SchemaBuilder<AppSettings>("AppSettings")
        .field(F::businessName, "businessName", &X::businessName)
        .field(F::address, "address", &X::address)
        .field(F::phone, "phone", &X::phone)
        .field(F::autoBackupOnQuit, "autoBackupOnQuit", &X::autoBackupOnQuit)
        .field(F::backupFolderPath, "backupFolderPath", &X::backupFolderPath)
        .field(F::lastBackupAt, "lastBackupAt", &X::lastBackupAt)
        .field(F::defaultTaxGroupID, "defaultTaxGroupID", &X::defaultTaxGroupID)
        .field(F::receiptFooter, "receiptFooter", &X::receiptFooter)
        .field(F::reorderDaysOfCover, "reorderDaysOfCover", &X::reorderDaysOfCover)
        .field(F::unusualPercent, "unusualPercent", &X::unusualPercent)
        .field(F::unusualMinUnits, "unusualMinUnits", &X::unusualMinUnits)
        .field(F::unusualMinValue, "unusualMinValue", &X::unusualMinValue)
        .field(F::aiModel, "aiModel", &X::aiModel)
        .field(F::aiEnabled, "aiEnabled", &X::aiEnabled)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .build();
}

// The iteration count is a column of its own beside hash and salt, so each row keeps the count it
// was saved with even if the default in UserFields changes later. The role is stored as text,
// which role() turns back into the enum.
EntitySchema User::describe() {
    using F = User::F;
    using X = User::Fields;
    return SchemaBuilder<User>("User")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::username, "username", &X::username)
        .field(F::passwordHash, "passwordHash", &X::passwordHash)
        .field(F::passwordSalt, "passwordSalt", &X::passwordSalt)
        .field(F::passwordIterations, "passwordIterations", &X::passwordIterations)
        .field(F::roleRaw, "roleRaw", &X::roleRaw)
        .field(F::isActive, "isActive", &X::isActive)
        .field(F::pinHash, "pinHash", &X::pinHash)
        .field(F::pinSalt, "pinSalt", &X::pinSalt)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .build();
}

// The list of products is the declared side of the link: it carries the delete rule and names
// "category", the field of Product that points back. That string must match a field name in
// Product::describe(), or pairInverses() stops the program.
EntitySchema Category::describe() {
    using F = Category::F;
    using X = Category::Fields;
    return SchemaBuilder<Category>("Category")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::isSample, "isSample", &X::isSample)
        .declared(F::products, "products", &X::products, DeleteRule::Nullify, "category")
        .build();
}

// Both lists are Nullify, so removing a supplier clears the links and leaves its products and
// orders in place. An order still shows who it was placed with, because PurchaseOrder has a
// supplierName column beside the link.
EntitySchema Supplier::describe() {
    using F = Supplier::F;
    using X = Supplier::Fields;
    return SchemaBuilder<Supplier>("Supplier")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::contactName, "contactName", &X::contactName)
        .field(F::phone, "phone", &X::phone)
        .field(F::email, "email", &X::email)
        .field(F::address, "address", &X::address)
        .field(F::notes, "notes", &X::notes)
        .field(F::leadTimeDays, "leadTimeDays", &X::leadTimeDays)
        .field(F::isArchived, "isArchived", &X::isArchived)
        .field(F::isSample, "isSample", &X::isSample)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .declared(F::products, "products", &X::products, DeleteRule::Nullify, "supplier")
        .declared(F::purchaseOrders, "purchaseOrders", &X::purchaseOrders, DeleteRule::Nullify, "supplier")
        .build();
}

// Follows the same pattern as Category, but the partner field in Product is called "location", not
// after this type. The inverse is found by that exact text.
EntitySchema StorageLocation::describe() {
    using F = StorageLocation::F;
    using X = StorageLocation::Fields;
    return SchemaBuilder<StorageLocation>("StorageLocation")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::isSample, "isSample", &X::isSample)
        .declared(F::products, "products", &X::products, DeleteRule::Nullify, "location")
        .build();
}

// The groups side is a plain link with no delete rule or inverse name here. TaxGroup::describe()
// declares the relationship, and pairInverses() fills in this side from there. Both sides are
// lists, so the pairs live in the TaxGroup_taxes table and not in a column of either type.
EntitySchema Tax::describe() {
    using F = Tax::F;
    using X = Tax::Fields;
    return SchemaBuilder<Tax>("Tax")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::rate, "rate", &X::rate)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .link(F::groups, "groups", &X::groups)
        .build();
}

// The declared side of two different relationships: taxes is many-to-many through a join table,
// while products is one-to-many and is stored as the taxGroup column of Product. Nullify on both
// means deleting a group deletes neither taxes nor products.
EntitySchema TaxGroup::describe() {
    using F = TaxGroup::F;
    using X = TaxGroup::Fields;
    return SchemaBuilder<TaxGroup>("TaxGroup")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .declared(F::taxes, "taxes", &X::taxes, DeleteRule::Nullify, "groups")
        .declared(F::products, "products", &X::products, DeleteRule::Nullify, "taxGroup")
        .build();
}

// The four plain links get their partners from the types they point to, each of which declares a
// "products" list. The product itself declares only variants, with Cascade, because a variant is a
// part of its product and goes with it.
EntitySchema Product::describe() {
    using F = Product::F;
    using X = Product::Fields;
    return SchemaBuilder<Product>("Product")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .link(F::category, "category", &X::category)
        .link(F::supplier, "supplier", &X::supplier)
        .link(F::location, "location", &X::location)
        .link(F::taxGroup, "taxGroup", &X::taxGroup)
        .field(F::costPrice, "costPrice", &X::costPrice)
        .field(F::retailPrice, "retailPrice", &X::retailPrice)
        .field(F::notes, "notes", &X::notes)
        .field(F::packSize, "packSize", &X::packSize)
        .field(F::optionNames, "optionNames", &X::optionNames)
        .field(F::isArchived, "isArchived", &X::isArchived)
        .field(F::isSample, "isSample", &X::isSample)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .field(F::updatedAt, "updatedAt", &X::updatedAt)
        .declared(F::variants, "variants", &X::variants, DeleteRule::Cascade, "product")
        .build();
}

// The two lists differ in their delete rule. An order line survives its variant, since it has its
// own copies of the product name, label, SKU and ids; a reorder approval means nothing without the
// variant and is deleted along with it.
EntitySchema ProductVariant::describe() {
    using F = ProductVariant::F;
    using X = ProductVariant::Fields;
    return SchemaBuilder<ProductVariant>("ProductVariant")
        .field(F::id, "id", &X::id)
        .link(F::product, "product", &X::product)
        .field(F::optionValues, "optionValues", &X::optionValues)
        .field(F::sku, "sku", &X::sku)
        .field(F::barcode, "barcode", &X::barcode)
        .field(F::priceOverride, "priceOverride", &X::priceOverride)
        .field(F::quantityOnHand, "quantityOnHand", &X::quantityOnHand)
        .field(F::reorderPoint, "reorderPoint", &X::reorderPoint)
        .field(F::targetStock, "targetStock", &X::targetStock)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .field(F::isArchived, "isArchived", &X::isArchived)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .declared(F::purchaseOrderLines, "purchaseOrderLines", &X::purchaseOrderLines, DeleteRule::Nullify, "variant")
        .declared(F::reorderApprovals, "reorderApprovals", &X::reorderApprovals, DeleteRule::Cascade, "variant")
        .build();
}

// The variant link is declared with nullptr as inverse, so ProductVariant holds no list of its
// movements; they are found through the index on the variant column. Nullify keeps the history
// when a variant is deleted, and the copied names, SKU and productID still say what moved.
EntitySchema StockMovement::describe() {
    using F = StockMovement::F;
    using X = StockMovement::Fields;
    return SchemaBuilder<StockMovement>("StockMovement")
        .field(F::id, "id", &X::id)
        .field(F::timestamp, "timestamp", &X::timestamp)
        .declared(F::variant, "variant", &X::variant, DeleteRule::Nullify, nullptr)
        .field(F::productID, "productID", &X::productID)
        .field(F::productName, "productName", &X::productName)
        .field(F::variantLabel, "variantLabel", &X::variantLabel)
        .field(F::sku, "sku", &X::sku)
        .field(F::typeRaw, "typeRaw", &X::typeRaw)
        .field(F::adjustmentReasonRaw, "adjustmentReasonRaw", &X::adjustmentReasonRaw)
        .field(F::quantityChange, "quantityChange", &X::quantityChange)
        .field(F::quantityBefore, "quantityBefore", &X::quantityBefore)
        .field(F::quantityAfter, "quantityAfter", &X::quantityAfter)
        .field(F::unitCost, "unitCost", &X::unitCost)
        .field(F::note, "note", &X::note)
        .field(F::reference, "reference", &X::reference)
        .field(F::userName, "userName", &X::userName)
        .field(F::isSample, "isSample", &X::isSample)
        .field(F::reviewedBy, "reviewedBy", &X::reviewedBy)
        .field(F::reviewedAt, "reviewedAt", &X::reviewedAt)
        .build();
}

// An entry has no links at all: the user is kept as plain text, so the log does not depend on any
// other record still existing.
EntitySchema ActivityEntry::describe() {
    using F = ActivityEntry::F;
    using X = ActivityEntry::Fields;
    return SchemaBuilder<ActivityEntry>("ActivityEntry")
        .field(F::id, "id", &X::id)
        .field(F::timestamp, "timestamp", &X::timestamp)
        .field(F::userName, "userName", &X::userName)
        .field(F::kindRaw, "kindRaw", &X::kindRaw)
        .field(F::summary, "summary", &X::summary)
        .field(F::details, "details", &X::details)
        .build();
}

// The chain of ownership runs from order to lines by Cascade, while the supplier is a plain link
// whose rule is declared in Supplier. The status is kept as text in statusRaw.
EntitySchema PurchaseOrder::describe() {
    using F = PurchaseOrder::F;
    using X = PurchaseOrder::Fields;
    return SchemaBuilder<PurchaseOrder>("PurchaseOrder")
        .field(F::id, "id", &X::id)
        .field(F::number, "number", &X::number)
        .link(F::supplier, "supplier", &X::supplier)
        .field(F::supplierName, "supplierName", &X::supplierName)
        .field(F::statusRaw, "statusRaw", &X::statusRaw)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .field(F::createdBy, "createdBy", &X::createdBy)
        .field(F::orderedAt, "orderedAt", &X::orderedAt)
        .field(F::orderedBy, "orderedBy", &X::orderedBy)
        .field(F::expectedDate, "expectedDate", &X::expectedDate)
        .field(F::closedAt, "closedAt", &X::closedAt)
        .field(F::notes, "notes", &X::notes)
        .field(F::fromReorderList, "fromReorderList", &X::fromReorderList)
        .field(F::isSample, "isSample", &X::isSample)
        .declared(F::lines, "lines", &X::lines, DeleteRule::Cascade, "order")
        .build();
}

// Both links are plain: "order" is paired from PurchaseOrder.lines and "variant" from
// ProductVariant.purchaseOrderLines. The variantID column is a value beside the link, so it is
// still there after Nullify has cleared the link.
EntitySchema PurchaseOrderLine::describe() {
    using F = PurchaseOrderLine::F;
    using X = PurchaseOrderLine::Fields;
    return SchemaBuilder<PurchaseOrderLine>("PurchaseOrderLine")
        .field(F::id, "id", &X::id)
        .link(F::order, "order", &X::order)
        .link(F::variant, "variant", &X::variant)
        .field(F::productID, "productID", &X::productID)
        .field(F::variantID, "variantID", &X::variantID)
        .field(F::productName, "productName", &X::productName)
        .field(F::variantLabel, "variantLabel", &X::variantLabel)
        .field(F::sku, "sku", &X::sku)
        .field(F::quantityOrdered, "quantityOrdered", &X::quantityOrdered)
        .field(F::unitCost, "unitCost", &X::unitCost)
        .field(F::quantityReceived, "quantityReceived", &X::quantityReceived)
        .field(F::receivedValue, "receivedValue", &X::receivedValue)
        .field(F::suggestionNote, "suggestionNote", &X::suggestionNote)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .build();
}

// The variant link is paired from ProductVariant.reorderApprovals, whose Cascade removes the
// approval together with the variant. The suggested and the approved quantity are separate
// columns, so a changed amount can still be compared with the suggestion.
EntitySchema ReorderApproval::describe() {
    using F = ReorderApproval::F;
    using X = ReorderApproval::Fields;
    return SchemaBuilder<ReorderApproval>("ReorderApproval")
        .field(F::id, "id", &X::id)
        .link(F::variant, "variant", &X::variant)
        .field(F::variantID, "variantID", &X::variantID)
        .field(F::quantity, "quantity", &X::quantity)
        .field(F::suggestedQuantity, "suggestedQuantity", &X::suggestedQuantity)
        .field(F::approvedBy, "approvedBy", &X::approvedBy)
        .field(F::approvedAt, "approvedAt", &X::approvedAt)
        .field(F::aiReason, "aiReason", &X::aiReason)
        .build();
}

// Deleting a customer clears the link in the sales and keeps the sales themselves. Each sale has
// its own customerName and customerPhone columns for that case.
EntitySchema Customer::describe() {
    using F = Customer::F;
    using X = Customer::Fields;
    return SchemaBuilder<Customer>("Customer")
        .field(F::id, "id", &X::id)
        .field(F::name, "name", &X::name)
        .field(F::phone, "phone", &X::phone)
        .field(F::email, "email", &X::email)
        .field(F::address, "address", &X::address)
        .field(F::notes, "notes", &X::notes)
        .field(F::isArchived, "isArchived", &X::isArchived)
        .field(F::isSample, "isSample", &X::isSample)
        .field(F::createdAt, "createdAt", &X::createdAt)
        .declared(F::sales, "sales", &X::sales, DeleteRule::Nullify, "customer")
        .build();
}

// Lines and returns are both Cascade, and SaleReturn cascades to its own lines, so the declared
// rules carry the deletion of one sale down through two levels. The totals are stored columns, so
// reading them needs no pass over the lines.
EntitySchema Sale::describe() {
    using F = Sale::F;
    using X = Sale::Fields;
    return SchemaBuilder<Sale>("Sale")
        .field(F::id, "id", &X::id)
        .field(F::number, "number", &X::number)
        .field(F::saleDate, "saleDate", &X::saleDate)
        .field(F::recordedAt, "recordedAt", &X::recordedAt)
        .field(F::channelRaw, "channelRaw", &X::channelRaw)
        .field(F::paymentMethodRaw, "paymentMethodRaw", &X::paymentMethodRaw)
        .link(F::customer, "customer", &X::customer)
        .field(F::customerName, "customerName", &X::customerName)
        .field(F::customerPhone, "customerPhone", &X::customerPhone)
        .field(F::note, "note", &X::note)
        .field(F::subtotal, "subtotal", &X::subtotal)
        .field(F::lineDiscountTotal, "lineDiscountTotal", &X::lineDiscountTotal)
        .field(F::saleDiscount, "saleDiscount", &X::saleDiscount)
        .field(F::taxTotal, "taxTotal", &X::taxTotal)
        .field(F::total, "total", &X::total)
        .field(F::userName, "userName", &X::userName)
        .field(F::overrideApprovedBy, "overrideApprovedBy", &X::overrideApprovedBy)
        .field(F::isSample, "isSample", &X::isSample)
        .declared(F::lines, "lines", &X::lines, DeleteRule::Cascade, "sale")
        .declared(F::returns, "returns", &X::returns, DeleteRule::Cascade, "sale")
        .build();
}

// Both declared links pass nullptr as inverse, for different reasons. The variant link is truly
// one-way, as ProductVariant has no list of sale lines. The returnLines list does have a partner,
// but SaleReturnLine.saleLine names it, and pairInverses() sets both ends from there.
EntitySchema SaleLine::describe() {
    using F = SaleLine::F;
    using X = SaleLine::Fields;
    return SchemaBuilder<SaleLine>("SaleLine")
        .field(F::id, "id", &X::id)
        .link(F::sale, "sale", &X::sale)
        .declared(F::variant, "variant", &X::variant, DeleteRule::Nullify, nullptr)
        .field(F::productID, "productID", &X::productID)
        .field(F::variantID, "variantID", &X::variantID)
        .field(F::productName, "productName", &X::productName)
        .field(F::variantLabel, "variantLabel", &X::variantLabel)
        .field(F::sku, "sku", &X::sku)
        .field(F::categoryName, "categoryName", &X::categoryName)
        .field(F::quantity, "quantity", &X::quantity)
        .field(F::unitPrice, "unitPrice", &X::unitPrice)
        .field(F::lineDiscount, "lineDiscount", &X::lineDiscount)
        .field(F::saleDiscountShare, "saleDiscountShare", &X::saleDiscountShare)
        .field(F::netAmount, "netAmount", &X::netAmount)
        .field(F::taxAmount, "taxAmount", &X::taxAmount)
        .field(F::lineTotal, "lineTotal", &X::lineTotal)
        .field(F::taxComponentsRaw, "taxComponentsRaw", &X::taxComponentsRaw)
        .field(F::unitCost, "unitCost", &X::unitCost)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .declared(F::returnLines, "returnLines", &X::returnLines, DeleteRule::Nullify, nullptr)
        .build();
}

// The sale link is paired from Sale.returns, and saleNumber is kept as a value beside it. The
// inverse name used for the lines is "saleReturn", the field name in SaleReturnLine.
EntitySchema SaleReturn::describe() {
    using F = SaleReturn::F;
    using X = SaleReturn::Fields;
    return SchemaBuilder<SaleReturn>("SaleReturn")
        .field(F::id, "id", &X::id)
        .field(F::number, "number", &X::number)
        .link(F::sale, "sale", &X::sale)
        .field(F::saleNumber, "saleNumber", &X::saleNumber)
        .field(F::recordedAt, "recordedAt", &X::recordedAt)
        .field(F::reason, "reason", &X::reason)
        .field(F::refundMethodRaw, "refundMethodRaw", &X::refundMethodRaw)
        .field(F::netTotal, "netTotal", &X::netTotal)
        .field(F::taxTotal, "taxTotal", &X::taxTotal)
        .field(F::total, "total", &X::total)
        .field(F::userName, "userName", &X::userName)
        .field(F::isSample, "isSample", &X::isSample)
        .declared(F::lines, "lines", &X::lines, DeleteRule::Cascade, "saleReturn")
        .build();
}

// The saleLine link is the to-one side, yet it is the one that names the inverse. If "returnLines"
// were dropped here, neither end would learn its partner, since SaleLine declares its side without
// a name.
EntitySchema SaleReturnLine::describe() {
    using F = SaleReturnLine::F;
    using X = SaleReturnLine::Fields;
    return SchemaBuilder<SaleReturnLine>("SaleReturnLine")
        .field(F::id, "id", &X::id)
        .link(F::saleReturn, "saleReturn", &X::saleReturn)
        .declared(F::saleLine, "saleLine", &X::saleLine, DeleteRule::Nullify, "returnLines")
        .field(F::productID, "productID", &X::productID)
        .field(F::productName, "productName", &X::productName)
        .field(F::variantLabel, "variantLabel", &X::variantLabel)
        .field(F::sku, "sku", &X::sku)
        .field(F::categoryName, "categoryName", &X::categoryName)
        .field(F::quantity, "quantity", &X::quantity)
        .field(F::netAmount, "netAmount", &X::netAmount)
        .field(F::taxAmount, "taxAmount", &X::taxAmount)
        .field(F::total, "total", &X::total)
        .field(F::taxComponentsRaw, "taxComponentsRaw", &X::taxComponentsRaw)
        .field(F::unitCost, "unitCost", &X::unitCost)
        .field(F::restocked, "restocked", &X::restocked)
        .field(F::sortOrder, "sortOrder", &X::sortOrder)
        .build();
}

namespace {

// Holds everything derived from the describe() functions. It must stay where it was constructed:
// models points into schemas, so a copy would hold pointers into the object it was copied from.
struct Registry {
    // One slot for each entity, addressed by index(Entity). The array never grows, so addresses of
    // its elements stay valid as long as the Registry does.
    std::array<EntitySchema, kEntityCount> schemas;
    std::vector<const EntitySchema*> models;
    // Statements in the order they are to run: the meta table, the entity tables, the join table
    // and then the indexes, which need their tables to exist.
    std::vector<std::string> ddl;
    std::vector<IndexDDL> indexes;                // this version's, also at the end of ddl
    std::vector<std::vector<IndexDDL>> earlier;   // what earlier versions' files held, oldest first
    // For each entity, the positions of the fields that lead an index, without duplicates. Later
    // columns of a wider index are left out, because SQLite cannot seek by them alone.
    std::array<std::vector<int>, kEntityCount> indexed;

    // Each slot is chosen by the entity's index, so the order of these assignments has no effect.
    // A new entity needs a line here as well as a case in makeTable(); without it, its slot would
    // stay a default-constructed schema.
    Registry() {
        schemas[size_t(index(Entity::AppSettings))] = AppSettings::describe();
        schemas[size_t(index(Entity::User))] = User::describe();
        schemas[size_t(index(Entity::Category))] = Category::describe();
        schemas[size_t(index(Entity::Supplier))] = Supplier::describe();
        schemas[size_t(index(Entity::StorageLocation))] = StorageLocation::describe();
        schemas[size_t(index(Entity::Tax))] = Tax::describe();
        schemas[size_t(index(Entity::TaxGroup))] = TaxGroup::describe();
        schemas[size_t(index(Entity::Product))] = Product::describe();
        schemas[size_t(index(Entity::ProductVariant))] = ProductVariant::describe();
        schemas[size_t(index(Entity::StockMovement))] = StockMovement::describe();
        schemas[size_t(index(Entity::ActivityEntry))] = ActivityEntry::describe();
        schemas[size_t(index(Entity::Sale))] = Sale::describe();
        schemas[size_t(index(Entity::SaleLine))] = SaleLine::describe();
        schemas[size_t(index(Entity::SaleReturn))] = SaleReturn::describe();
        schemas[size_t(index(Entity::SaleReturnLine))] = SaleReturnLine::describe();
        schemas[size_t(index(Entity::Customer))] = Customer::describe();
        schemas[size_t(index(Entity::PurchaseOrder))] = PurchaseOrder::describe();
        schemas[size_t(index(Entity::PurchaseOrderLine))] = PurchaseOrderLine::describe();
        schemas[size_t(index(Entity::ReorderApproval))] = ReorderApproval::describe();
        // Needs all slots filled, because a link may point to a type that is assigned later, as
        // Category points to Product.
        pairInverses();
        // The pointers follow the slot order, so models is sorted by index(Entity) and not by the
        // assignments above.
        for (auto& s : schemas) models.push_back(&s);
        buildDDL();
    }

    // Each declared link names its inverse; the plain side learns its partner here.
    void pairInverses() {
        for (auto& s : schemas) {
            for (size_t i = 0; i < s.fields.size(); ++i) {
                FieldDesc& fd = s.fields[i];
                // Skips plain links, which are filled from the other side, and declared links
                // without an inverse name. StockMovement.variant and SaleLine.variant are named by
                // nobody, so no partner is ever set for them.
                if (!fd.declared || !fd.inverseName) continue;
                EntitySchema& other = schemas[size_t(index(fd.target))];
                const int j = other.fieldIndex(fd.inverseName);
                // A misspelt inverse name is an error in the program and not in its data, so it
                // ends the program at the first use of the registry instead of leaving a link with
                // one end.
                if (j < 0) qFatal("schema: %s.%s names a missing inverse %s", s.name, fd.name, fd.inverseName);
                // Each end stores the position of its partner in the other schema.
                // Category.products is field 3 and names "category", which is field 2 of Product:
                // Category's field 3 gets inverse 2, and Product's field 2 gets inverse 3.
                fd.inverse = j;
                other.fields[size_t(j)].inverse = int(i);
            }
        }
    }

    // Gives the SQL type for a field kind. The Opt kinds differ from their plain ones only by
    // lacking NOT NULL, so an absent value is stored as NULL. Flags are integers and dates are
    // REAL, because STRICT tables accept neither a boolean nor a date type.
    static const char* columnType(FieldKind k) {
        switch (k) {
        case FieldKind::Uuid: return "BLOB NOT NULL";
        case FieldKind::OptUuid: return "BLOB";
        case FieldKind::Text: return "TEXT NOT NULL";
        case FieldKind::OptText: return "TEXT";
        case FieldKind::Int: return "INTEGER NOT NULL";
        case FieldKind::Number: return "REAL NOT NULL";
        case FieldKind::OptNumber: return "REAL";
        case FieldKind::Flag: return "INTEGER NOT NULL";
        case FieldKind::Date: return "REAL NOT NULL";
        case FieldKind::OptDate: return "REAL";
        case FieldKind::TextList: return "TEXT NOT NULL";
        // Holds the pk of the linked row and may be NULL, which Nullify depends on. There is no
        // REFERENCES clause, so SQLite itself enforces no delete rule; the rules exist only in the
        // schema.
        case FieldKind::ToOne: return "INTEGER";
        // A to-many link has no column: its rows are found through the partner's column or the
        // join table. The empty text must not reach the SQL, since a STRICT table rejects a column
        // without a type.
        case FieldKind::ToMany: return "";
        }
        return "";
    }

    // Fills ddl, indexes, earlier and indexed from the finished schemas. It appends to ddl, so it
    // must run only once per Registry.
    void buildDDL() {
        // The ANY type lets one column of a STRICT table hold values of different types, each kept
        // as it was given.
        ddl.push_back("CREATE TABLE \"_vl_meta\"(key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID");
        for (const auto& s : schemas) {
            // An INTEGER PRIMARY KEY is SQLite's own rowid under another name, so looking a row up
            // by pk needs no extra index.
            std::string sql = std::string("CREATE TABLE \"") + s.name + "\"(pk INTEGER PRIMARY KEY";
            for (const FieldDesc& fd : s.fields) {
                if (!fd.isColumn()) continue;
                // The quotes are required, not decoration: PurchaseOrderLine has a column called
                // order, which is an SQL keyword and would be a syntax error when bare.
                sql += std::string(", \"") + fd.name + "\" " + columnType(fd.kind);
            }
            sql += ") STRICT";
            ddl.push_back(sql);
        }
        // Holds the pairs behind TaxGroup.taxes and Tax.groups. The primary key allows a tax only
        // once in a group, and because it starts with group_pk, the taxes of one group lie
        // together. The table name is written out here, so renaming the type or the field would
        // not change it.
        ddl.push_back("CREATE TABLE \"TaxGroup_taxes\"(group_pk INTEGER NOT NULL, tax_pk INTEGER NOT NULL, position INTEGER NOT NULL, "
                      "PRIMARY KEY(group_pk, tax_pk)) STRICT, WITHOUT ROWID");
        // The large types are read by what a screen asks for: a window of dates, the members of a
        // link, one UUID or one document number. Each such column leads an index, so the rows come
        // without a scan. Two of them also carry the columns of the grouped sums that read them
        // (every customer's count and total, a period's movements per variant and type), so SQLite
        // answers those sums from the index alone, without visiting a row.
        struct Spec {
            Entity entity;
            std::vector<const char*> columns;   // the first is the field looked up
        };
        // The three indexes of the oldest set. They flow into all three sets below, so an edit
        // here also changes what earlier claims that older files contain.
        const Spec firstVersion[] = {
            {Entity::StockMovement, {"variant"}}, {Entity::SaleLine, {"variant"}}, {Entity::ActivityEntry, {"timestamp"}},
        };
        // These 15 join the first three to make the 18 of the second set, and the same warning
        // holds: they describe files already written as well as the current layout.
        const Spec lookups[] = {
            {Entity::StockMovement, {"timestamp"}}, {Entity::StockMovement, {"productID"}},
            {Entity::Sale, {"id"}}, {Entity::Sale, {"saleDate"}}, {Entity::Sale, {"customer"}}, {Entity::Sale, {"number"}},
            {Entity::SaleLine, {"sale"}},
            {Entity::SaleReturn, {"id"}}, {Entity::SaleReturn, {"sale"}}, {Entity::SaleReturn, {"recordedAt"}},
            {Entity::SaleReturn, {"number"}},
            {Entity::SaleReturnLine, {"saleReturn"}}, {Entity::SaleReturnLine, {"saleLine"}},
            {Entity::PurchaseOrderLine, {"order"}}, {Entity::PurchaseOrderLine, {"variant"}},
        };
        // Each replaces the look-up index of its first column, which it serves as well.
        const Spec covering[] = {
            {Entity::Sale, {"customer", "total"}},
            {Entity::StockMovement, {"timestamp", "variant", "typeRaw", "quantityChange"}},
        };
        // Turns a Spec into a finished index whose name is built from its parts. For Sale with
        // customer and total, the fields are {6, 14}, the name is Sale_customer_total and the SQL
        // is CREATE INDEX "Sale_customer_total" ON "Sale"("customer", "total").
        auto indexOf = [&](const Spec& spec) {
            const EntitySchema& s = schemas[size_t(index(spec.entity))];
            std::string name = s.name, cols;
            std::vector<int> fields;
            for (const char* c : spec.columns) {
                // Column names in the Spec tables are plain strings that the compiler cannot
                // check, so a name that no longer matches the schema is caught here, before any
                // SQL is produced.
                if (s.fieldIndex(c) < 0) qFatal("schema: no field %s.%s to index", s.name, c);
                fields.push_back(s.fieldIndex(c));
                name += std::string("_") + c;
                cols += std::string(cols.empty() ? "" : ", ") + "\"" + c + "\"";
            }
            return IndexDDL{spec.entity, fields, name, "CREATE INDEX \"" + name + "\" ON \"" + s.name + "\"(" + cols + ")"};
        };
        std::vector<IndexDDL> first, second;
        for (const Spec& spec : firstVersion) first.push_back(indexOf(spec));
        // The sets are separate copies. The replacements below therefore touch only indexes, and
        // second keeps the narrow Sale_customer and StockMovement_timestamp.
        second = first;
        for (const Spec& spec : lookups) second.push_back(indexOf(spec));
        indexes = second;
        for (const Spec& spec : covering) {
            const IndexDDL made = indexOf(spec);
            // A covering index takes the place of the narrow one with the same entity and first
            // column. Keeping both would cost a second index update on each write without making
            // any look-up possible that the wider one cannot serve.
            auto replaced = std::find_if(indexes.begin(), indexes.end(), [&](const IndexDDL& i) {
                return i.entity == made.entity && i.columns.front() == made.columns.front();
            });
            // Also keeps the next line from writing through end(). It is reached when a covering
            // entry starts with a column that neither list above indexes.
            if (replaced == indexes.end()) qFatal("schema: a covering index replaces no look-up index");
            *replaced = made;
        }
        earlier = {first, second};
        for (const IndexDDL& i : indexes) {
            ddl.push_back(i.sql);
            auto& fields = indexed[size_t(index(i.entity))];
            // Records only the leading column, once. StockMovement ends up with {2, 1, 3}, that is
            // variant, timestamp and productID, in the order in which the indexes are listed.
            if (std::find(fields.begin(), fields.end(), i.columns.front()) == fields.end()) fields.push_back(i.columns.front());
        }
    }
};

// The local static is built by the first caller, and C++ makes other threads wait until it is
// ready. Code run from the constructor must work on its own members: calling schemaOf() there
// would re-enter this initialisation, which is undefined behaviour.
const Registry& registry() {
    static const Registry r;
    return r;
}

} // namespace

// Compares the text and not the pointer, so any string with the same characters matches. Returns
// -1 when there is no such field. The name must not be null, which is why pairInverses() tests
// inverseName before calling.
int EntitySchema::fieldIndex(const char* n) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (std::string_view(fields[i].name) == n) return int(i);
    return -1;
}

// Finds a field by the offset its ops object reports, with the same -1 for no match. An offset has
// to equal the start of a field; one that falls inside a member finds nothing.
int EntitySchema::fieldAtOffset(size_t offset) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].ops->offset() == offset) return int(i);
    return -1;
}

// This and the accessors below return references into the static Registry, so callers may keep
// them while the program runs. Whichever is called first pays for building all of it.
const std::vector<const EntitySchema*>& schemaModels() { return registry().models; }
const EntitySchema& schemaOf(Entity e) { return registry().schemas[size_t(index(e))]; }
const std::vector<std::string>& schemaDDL() { return registry().ddl; }
const std::vector<IndexDDL>& schemaIndexes() { return registry().indexes; }
// Two sets, oldest first: 3 indexes, then 18. The current set is not among them and comes from
// schemaIndexes().
const std::vector<std::vector<IndexDDL>>& schemaEarlierIndexSets() { return registry().earlier; }
// Gives field positions in the schema of e, to be compared with the results of fieldIndex(). The
// list is empty for a type without an index, such as Category.
const std::vector<int>& indexedFields(Entity e) { return registry().indexed[size_t(index(e))]; }

// Maps the runtime entity value to the compile-time record type, giving the caller ownership of a
// new table. The table is passed the registry's own schema, not a fresh describe() result, because
// only the registry's copy has its inverses paired.
std::unique_ptr<EntityTableBase> makeTable(Entity e) {
    const EntitySchema& s = schemaOf(e);
    switch (e) {
    case Entity::AppSettings: return std::make_unique<EntityTable<AppSettings>>(s);
    case Entity::User: return std::make_unique<EntityTable<User>>(s);
    case Entity::Category: return std::make_unique<EntityTable<Category>>(s);
    case Entity::Supplier: return std::make_unique<EntityTable<Supplier>>(s);
    case Entity::StorageLocation: return std::make_unique<EntityTable<StorageLocation>>(s);
    case Entity::Tax: return std::make_unique<EntityTable<Tax>>(s);
    case Entity::TaxGroup: return std::make_unique<EntityTable<TaxGroup>>(s);
    case Entity::Product: return std::make_unique<EntityTable<Product>>(s);
    case Entity::ProductVariant: return std::make_unique<EntityTable<ProductVariant>>(s);
    case Entity::StockMovement: return std::make_unique<EntityTable<StockMovement>>(s);
    case Entity::ActivityEntry: return std::make_unique<EntityTable<ActivityEntry>>(s);
    case Entity::Sale: return std::make_unique<EntityTable<Sale>>(s);
    case Entity::SaleLine: return std::make_unique<EntityTable<SaleLine>>(s);
    case Entity::SaleReturn: return std::make_unique<EntityTable<SaleReturn>>(s);
    case Entity::SaleReturnLine: return std::make_unique<EntityTable<SaleReturnLine>>(s);
    case Entity::Customer: return std::make_unique<EntityTable<Customer>>(s);
    case Entity::PurchaseOrder: return std::make_unique<EntityTable<PurchaseOrder>>(s);
    case Entity::PurchaseOrderLine: return std::make_unique<EntityTable<PurchaseOrderLine>>(s);
    case Entity::ReorderApproval: return std::make_unique<EntityTable<ReorderApproval>>(s);
    }
    // No listed case gets here. The switch has no default, so a compiler with switch warnings on
    // can point out an entity that was added without a table. The value must be a valid entity in
    // any case, since schemaOf() has already used it as an array index.
    return nullptr;
}

} // namespace vl

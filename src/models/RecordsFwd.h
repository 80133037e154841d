/*
 * Names the record classes ahead of their definitions, so headers can hold pointers between them
 * without including each other.
 */
#pragma once
namespace vl {
class AppSettings;
class User;
class Category;
class Supplier;
class StorageLocation;
class Tax;
class TaxGroup;
class Product;
class ProductVariant;
class StockMovement;
class ActivityEntry;
class Sale;
class SaleLine;
class SaleReturn;
class SaleReturnLine;
class Customer;
class PurchaseOrder;
class PurchaseOrderLine;
class ReorderApproval;
} // namespace vl

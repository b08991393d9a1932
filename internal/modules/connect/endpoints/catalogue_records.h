#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The catalogue pages the backend serves to the syncs: products, materials,
// assets, batches and collections. Texts that may be null are optional;
// prices and quantities stay decimal texts as received.
namespace qb::connect {

struct Product {
  std::int64_t ID = 0;
  std::string PublicID;
  std::string Name;
  std::optional<std::string> LabelTitle;
  std::optional<std::string> LabelDescription;
  std::optional<std::string> Price;
  std::optional<std::string> Currency;
  std::optional<std::string> Barcode;
  std::optional<std::string> CategoryName;
  std::optional<std::string> CategoryID;
  std::optional<std::string> ProductType;
  std::optional<std::string> HeadlineImageURL;
  bool Enabled = false;
  std::string UpdatedAt;
  std::vector<std::string> ContentClasses;
  std::optional<std::int64_t> MinAge;
  bool IsExplicit = false;
};

struct Material {
  std::optional<std::string> CanonicalIdentityID;
  std::optional<std::string> CanonicalDisplayName;
  std::optional<std::vector<std::string>> CanonicalAliases;  // none when absent
  std::int64_t CanonicalVersion = 0;
  bool CanonicalPreferred = true;  // absent or null counts as preferred
  bool RequiresStoreAssociation = false;
  std::int64_t ID = 0;
  std::string Name;
  std::optional<std::string> LabelTitle;
  std::optional<std::string> LabelDescription;
  std::optional<std::string> Price;
  std::optional<std::string> Currency;
  std::optional<std::string> Barcode;
  std::optional<std::string> CategoryName;
  std::optional<std::string> Unit;
  std::optional<std::string> HeadlineImageURL;
  bool Enabled = false;
  std::string UpdatedAt;
};

struct ApiAsset {
  std::int64_t ID = 0;
  std::string PublicID;
  std::string Name;
  std::string AssetCode;
  std::optional<std::string> LabelTitle;
  std::optional<std::string> LabelDescription;
  std::string Description;
  std::optional<std::string> CategoryName;
  std::string SerialNumber;
  std::string Manufacturer;
  std::string ModelName;
  std::string Status;
  std::string Condition;
  std::string UpdatedAt;
};

struct ApiBatch {
  std::string ID;
  std::string BatchNumber;
  std::string BatchType;
  std::optional<std::int64_t> MaterialID;
  std::optional<std::string> MaterialName;
  std::optional<std::int64_t> ProductID;
  std::optional<std::string> ProductName;
  std::optional<std::string> ProductPublicID;
  std::string CurrentQuantity;  // decimal text
  std::optional<std::string> Unit;
  std::string Status;
  std::optional<std::string> ExpiryDate;
  std::optional<std::string> ManufactureDate;
  std::string UpdatedAt;
};

struct CollectionMember {
  std::string ProductPublicID;
  std::int64_t Position = 0;  // the backend's order
  bool Pinned = false;
  std::string Name;
  std::string Price;  // decimal text
  std::string Currency;
  std::optional<std::string> Barcode;
  std::optional<std::string> HeadlineImageURL;
};

struct Collection {
  std::string ID;
  std::string Name;
  std::string SortPolicy;
  std::vector<CollectionMember> Members;
  std::string UpdatedAt;
};

// One page of a paged catalogue listing.
template <typename Item>
struct CataloguePage {
  std::vector<Item> Results;
  std::int64_t Page = 0;
  std::int64_t Limit = 0;
  std::int64_t Total = 0;
  bool HasNext = false;
};

using ProductPage = CataloguePage<Product>;
using AssetPage = CataloguePage<ApiAsset>;
using BatchPage = CataloguePage<ApiBatch>;
using CollectionPage = CataloguePage<Collection>;

// The material snapshot also tells where the next request starts.
struct MaterialPage : CataloguePage<Material> {
  std::string SyncCursor;
  std::int64_t NextAfterID = 0;
};

// A new draft batch made at the label screen.
struct CreateDraftBatchRequest {
  std::string BatchNumber;
  std::string BatchType;
  std::optional<std::int64_t> MaterialID;        // left out when none
  std::optional<std::string> ProductPublicID;   // left out when none
  std::string ExpiryDate;                       // left out when empty
};

}  // namespace qb::connect

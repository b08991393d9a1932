/*
 * Fetches catalogue pages from the backend and creates draft batches, as methods of APIClient. A
 * getter builds its path and query, GetPage sends the request through DoAuth, and a callback fills
 * the page from the reply: ReadPageFields takes the fields common to the pages and passes a record
 * reader for the items. Each call fetches a single page and nothing here loops, so asking for the
 * next one is up to the caller. The callbacks use the client's logger_ to report records that are
 * left out.
 */
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/urlx/escape.h"

namespace qb::connect {
namespace {

// The call used for a key follows the type of its field: optional fields go through the Nullable
// helpers, plain ones through the reader itself. Making a field optional, or no longer so, means
// changing its call as well.
Status ReadProduct(const jsonx::Value& value, const std::string& path, Product& product) {
  jsonx::ObjectReader reader(value, path);
  reader.Int("id", product.ID);
  reader.Text("public_id", product.PublicID);
  reader.Text("name", product.Name);
  NullableText(reader, "label_title", product.LabelTitle);
  NullableText(reader, "label_description", product.LabelDescription);
  // Price is read into a text, not a floating-point number, so no digits are lost to rounding.
  NullableDecimal(reader, "price", product.Price);
  NullableText(reader, "currency", product.Currency);
  NullableText(reader, "barcode", product.Barcode);
  NullableText(reader, "category_name", product.CategoryName);
  NullableText(reader, "category_id", product.CategoryID);
  NullableText(reader, "product_type", product.ProductType);
  NullableText(reader, "headline_image_url", product.HeadlineImageURL);
  reader.Bool("enabled", product.Enabled);
  reader.Text("updated_at", product.UpdatedAt);
  reader.List("content_classes", product.ContentClasses, jsonx::ReadText);
  NullableInt(reader, "min_age", product.MinAge);
  reader.Bool("is_explicit", product.IsExplicit);
  return reader.Outcome();
}

Status ReadMaterial(const jsonx::Value& value, const std::string& path, Material& material) {
  jsonx::ObjectReader reader(value, path);
  NullableText(reader, "canonical_identity_id", material.CanonicalIdentityID);
  NullableText(reader, "canonical_display_name", material.CanonicalDisplayName);
  // The key is tested first because List alone would not show whether it was there: an empty array
  // gives CanonicalAliases an empty vector, while a missing key leaves it without a value.
  if (reader.Member("canonical_aliases") != nullptr) {
    std::vector<std::string> aliases;
    reader.List("canonical_aliases", aliases, jsonx::ReadText);
    material.CanonicalAliases = std::move(aliases);
  }
  reader.Int("canonical_version", material.CanonicalVersion);
  // The field starts as true and a missing key leaves it so, which holds only for a freshly
  // constructed Material; a reused one could keep an older value.
  reader.Bool("canonical_preferred", material.CanonicalPreferred);
  reader.Bool("requires_store_association", material.RequiresStoreAssociation);
  reader.Int("id", material.ID);
  reader.Text("name", material.Name);
  NullableText(reader, "label_title", material.LabelTitle);
  NullableText(reader, "label_description", material.LabelDescription);
  NullableDecimal(reader, "price", material.Price);
  NullableText(reader, "currency", material.Currency);
  NullableText(reader, "barcode", material.Barcode);
  NullableText(reader, "category_name", material.CategoryName);
  NullableText(reader, "unit", material.Unit);
  NullableText(reader, "headline_image_url", material.HeadlineImageURL);
  reader.Bool("enabled", material.Enabled);
  reader.Text("updated_at", material.UpdatedAt);
  return reader.Outcome();
}

// Only the two label texts and the category name are optional here. The other texts are plain
// strings, so a missing one cannot be told from an empty one afterwards.
Status ReadAsset(const jsonx::Value& value, const std::string& path, ApiAsset& asset) {
  jsonx::ObjectReader reader(value, path);
  reader.Int("id", asset.ID);
  reader.Text("public_id", asset.PublicID);
  reader.Text("name", asset.Name);
  reader.Text("asset_code", asset.AssetCode);
  NullableText(reader, "label_title", asset.LabelTitle);
  NullableText(reader, "label_description", asset.LabelDescription);
  reader.Text("description", asset.Description);
  NullableText(reader, "category_name", asset.CategoryName);
  reader.Text("serial_number", asset.SerialNumber);
  reader.Text("manufacturer", asset.Manufacturer);
  reader.Text("model_name", asset.ModelName);
  reader.Text("status", asset.Status);
  reader.Text("condition", asset.Condition);
  reader.Text("updated_at", asset.UpdatedAt);
  return reader.Outcome();
}

// Serves both the batch listing and the reply to CreateDraftBatch, so a change to the keys affects
// both. The id is a text here, unlike the integer ids of products, materials and assets.
Status ReadBatch(const jsonx::Value& value, const std::string& path, ApiBatch& batch) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", batch.ID);
  reader.Text("batch_number", batch.BatchNumber);
  reader.Text("batch_type", batch.BatchType);
  // Material and product are read independently; nothing checks that a batch has exactly one of
  // them, so callers must be ready for both or neither.
  NullableInt(reader, "material_id", batch.MaterialID);
  NullableText(reader, "material_name", batch.MaterialName);
  NullableInt(reader, "product_id", batch.ProductID);
  NullableText(reader, "product_name", batch.ProductName);
  NullableText(reader, "product_public_id", batch.ProductPublicID);
  // CurrentQuantity is a plain string, hence Decimal and not NullableDecimal, which the optional
  // prices use.
  Decimal(reader, "current_quantity", batch.CurrentQuantity);
  NullableText(reader, "unit", batch.Unit);
  reader.Text("status", batch.Status);
  NullableText(reader, "expiry_date", batch.ExpiryDate);
  NullableText(reader, "manufacture_date", batch.ManufactureDate);
  reader.Text("updated_at", batch.UpdatedAt);
  return reader.Outcome();
}

Status ReadMember(const jsonx::Value& value, const std::string& path, CollectionMember& member) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("product_public_id", member.ProductPublicID);
  // Position and pinned are only copied; neither this reader nor ReadCollection sorts the members
  // by them or applies the sort policy.
  reader.Int("position", member.Position);
  reader.Bool("pinned", member.Pinned);
  reader.Text("name", member.Name);
  Decimal(reader, "price", member.Price);
  reader.Text("currency", member.Currency);
  NullableText(reader, "barcode", member.Barcode);
  NullableText(reader, "headline_image_url", member.HeadlineImageURL);
  return reader.Outcome();
}

Status ReadCollection(const jsonx::Value& value, const std::string& path, Collection& collection) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", collection.ID);
  reader.Text("name", collection.Name);
  reader.Text("sort_policy", collection.SortPolicy);
  // Members are read with List, which takes no log, whereas the collections themselves go through
  // ReadRecordsMember with one.
  reader.List("members", collection.Members, ReadMember);
  reader.Text("updated_at", collection.UpdatedAt);
  return reader.Outcome();
}

// A record of the page that cannot be read is left out and logged.
template <typename Item, typename Read>
void ReadPageFields(jsonx::ObjectReader& reader, CataloguePage<Item>& page, const jsonx::RecordListLog& log,
                    Read read) {
  // Results can hold fewer items than the backend sent, so go by HasNext, not by comparing the
  // size of Results with Limit, to decide whether more pages follow. A MaterialPage is accepted
  // too, as it derives from CataloguePage<Material>.
  jsonx::ReadRecordsMember(reader, "results", page.Results, log, read);
  reader.Int("page", page.Page);
  reader.Int("limit", page.Limit);
  reader.Int("total", page.Total);
  reader.Bool("has_next", page.HasNext);
}

// GETs one page in the device form; failures get `prefix` unless it is empty.
template <typename Page, typename Read>
Result<Page> GetPage(APIClient& client, const Context& ctx, const std::string& path, std::string_view prefix,
                     Read read) {
  Page page;
  // The page is captured by reference and filled inside the callback, while the reply is at hand;
  // nullopt means that the GET has no body.
  auto sent = client.DoAuth(ctx, "GET", path, std::nullopt, [&](const jsonx::Value& reply) {
    jsonx::ObjectReader reader(reply);
    read(reader, page);
    return reader.Outcome();
  });
  // GetMaterialSnapshot passes an empty prefix, so its callers receive the error from DoAuth
  // unchanged; the other getters name their operation.
  if (!sent) return prefix.empty() ? Fail(sent.error()) : FailWrap(sent.error(), prefix);
  return page;
}

// "?page=<page>&limit=<limit>", then the query when there is one, else the
// since when there is one.
std::string PagedQuery(std::int64_t page, int limit, std::string_view since, std::string_view query = {}) {
  std::string text = "?page=" + std::to_string(page) + "&limit=" + std::to_string(limit);
  // Page 2 with limit 100, some since and the query "milk" gives "?page=2&limit=100&query=milk",
  // and the since is not sent. Escaping keeps a character such as & inside the value from starting
  // a new parameter.
  if (!query.empty()) return text + "&query=" + urlx::QueryEscape(query);
  if (!since.empty()) text += "&since=" + urlx::QueryEscape(since);
  return text;
}

std::string EncodeDraftBatch(const CreateDraftBatchRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("batch_number");
  body.String(request.BatchNumber);
  body.Key("batch_type");
  body.String(request.BatchType);
  // Presence decides here, not the value: a MaterialID holding 0 is still sent as 0, and a
  // ProductPublicID holding an empty text is sent as "". ExpiryDate is no optional, so for it an
  // empty text means none.
  if (request.MaterialID) {
    body.Key("material_id");
    body.Int(*request.MaterialID);
  }
  if (request.ProductPublicID) {
    body.Key("product_public_id");
    body.String(*request.ProductPublicID);
  }
  if (!request.ExpiryDate.empty()) {
    body.Key("expiry_date");
    body.String(request.ExpiryDate);
  }
  body.EndObject();
  return body.Take();
}

}  // namespace

Result<ProductPage> APIClient::GetProducts(const Context& ctx, std::string_view since, std::int64_t page,
                                           std::string_view query) {
  // A search and a sync share this method: with a query the since is ignored, so pass an empty
  // query to list by since.
  return GetPage<ProductPage>(*this, ctx, "/v1/api/brenk/catalog/products/" + PagedQuery(page, 100, since, query),
                              "get products",
                              [this](jsonx::ObjectReader& r, ProductPage& p) {
                                ReadPageFields(r, p, {logger_, "catalogue products"}, ReadProduct);
                              });
}

Result<MaterialPage> APIClient::GetMaterialSnapshot(const Context& ctx, std::string_view since,
                                                    std::int64_t after_id, std::string_view until,
                                                    std::int64_t page) {
  // The numbers are sent even when 0, while empty since and until are left out. EncodeQuery does
  // the escaping, so the values go in unescaped, and the path below supplies the "?" that
  // PagedQuery would otherwise add.
  urlx::Values values{{"after_id", {std::to_string(after_id)}}, {"limit", {"100"}}, {"page", {std::to_string(page)}}};
  if (!since.empty()) values["since"] = {std::string(since)};
  if (!until.empty()) values["until"] = {std::string(until)};
  return GetPage<MaterialPage>(*this, ctx, "/v1/api/brenk/catalog/materials/?" + urlx::EncodeQuery(values), "",
                               [this](jsonx::ObjectReader& r, MaterialPage& p) {
                                 // These two fields exist only on MaterialPage, so they are read
                                 // before the shared ones, with the same reader, and any problem
                                 // with them reaches the same Outcome.
                                 r.Text("sync_cursor", p.SyncCursor);
                                 r.Int("next_after_id", p.NextAfterID);
                                 ReadPageFields(r, p, {logger_, "catalogue materials"}, ReadMaterial);
                               });
}

Result<AssetPage> APIClient::GetAssets(const Context& ctx, std::string_view since, std::int64_t page,
                                       std::string_view query) {
  // As for products, a query that is not empty takes the place of since.
  return GetPage<AssetPage>(*this, ctx, "/v1/api/brenk/catalog/assets/" + PagedQuery(page, 100, since, query),
                            "get assets", [this](jsonx::ObjectReader& r, AssetPage& p) {
                              ReadPageFields(r, p, {logger_, "catalogue assets"}, ReadAsset);
                            });
}

Result<BatchPage> APIClient::GetBatches(const Context& ctx, std::string_view since, std::int64_t page) {
  // There is no search for batches: the query parameter of PagedQuery keeps its empty default, so
  // since is sent whenever it is given.
  return GetPage<BatchPage>(*this, ctx, "/v1/api/brenk/batches/" + PagedQuery(page, 100, since), "get batches",
                            [this](jsonx::ObjectReader& r, BatchPage& p) {
                              ReadPageFields(r, p, {logger_, "batches"}, ReadBatch);
                            });
}

Result<CollectionPage> APIClient::GetCollections(const Context& ctx, std::string_view since, std::int64_t page) {
  return GetPage<CollectionPage>(
      *this, ctx, "/v1/api/brenk/catalog/collections/" + PagedQuery(page, 25, since), "get collections",
      [this](jsonx::ObjectReader& r, CollectionPage& p) {
        ReadPageFields(r, p, {logger_, "collections"}, ReadCollection);
      });
}

Result<ApiBatch> APIClient::CreateDraftBatch(const Context& ctx, const CreateDraftBatchRequest& request) {
  ApiBatch batch;
  auto sent = DoAuth(ctx, "POST", "/v1/api/brenk/batches/create/", EncodeDraftBatch(request),
                     [&](const jsonx::Value& reply) { return ReadBatch(reply, "", batch); });
  if (!sent) return FailWrap(sent.error(), "create draft batch");
  return batch;
}

}  // namespace qb::connect

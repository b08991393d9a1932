/*
 * Sends label title and description changes for products, materials and assets. The three methods
 * differ only in the collection and the ID they pass to LabelPath; EncodeLabelFields builds the
 * body for each, and DoAuth's result goes back to the caller without a prefix.
 */
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/urlx/escape.h"

namespace qb::connect {
namespace {

std::string EncodeLabelFields(const LabelFields& fields) {
  jsonx::Writer body;
  body.BeginObject();
  // Only an unset field is left out: an empty text is still sent, and with neither field set the
  // body is {}.
  if (fields.Title) {
    body.Key("label_title");
    body.String(*fields.Title);
  }
  if (fields.Description) {
    body.Key("label_description");
    body.String(*fields.Description);
  }
  body.EndObject();
  return body.Take();
}

std::string LabelPath(std::string_view collection, std::string_view id) {
  // The ID is escaped as one segment, so "a/b c" becomes a%2Fb%20c and can't split the path.
  return "/v1/api/brenk/catalog/" + std::string(collection) + "/" + urlx::PathSegmentEscape(id) + "/label/";
}

}  // namespace

Status APIClient::UpdateLabelFields(const Context& ctx, std::string_view product_public_id,
                                    const LabelFields& fields) {
  return DoAuth(ctx, "PATCH", LabelPath("products", product_public_id), EncodeLabelFields(fields));
}

Status APIClient::UpdateMaterialLabelFields(const Context& ctx, std::int64_t material_id, const LabelFields& fields) {
  return DoAuth(ctx, "PATCH", LabelPath("materials", std::to_string(material_id)), EncodeLabelFields(fields));
}

Status APIClient::UpdateAssetLabelFields(const Context& ctx, std::string_view asset_public_id,
                                         const LabelFields& fields) {
  return DoAuth(ctx, "PATCH", LabelPath("assets", asset_public_id), EncodeLabelFields(fields));
}

}  // namespace qb::connect

#pragma once

#include <string>

// The store's carrier shipping labels as the shipping screen lists and
// prints them.
namespace qb::connect {

struct ShippingLabelListItem {
  std::string ShipmentPublicID;
  std::string TrackingNumber;
  std::string Carrier;
  std::string CreatedAt;
  bool Printed = false;
};

struct ShippingLabelOut {
  std::string ShipmentPublicID;
  std::string LabelFormat;  // "zpl" or another format
  std::string LabelZPL;     // the ZPL program when the format is ZPL
  std::string LabelURL;     // an absolute URL of the label file (PDF)
  std::string TrackingNumber;

  // Whether the label can go to a label printer as raw ZPL: the format is
  // exactly "zpl" and the program is not empty.
  bool IsZPL() const { return LabelFormat == "zpl" && !LabelZPL.empty(); }
};

}  // namespace qb::connect

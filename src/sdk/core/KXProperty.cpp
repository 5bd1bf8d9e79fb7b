/*
 * Finds a property's attributes and joins property tables along the class chain.
 */
#include "sdk/core/KXProperty.h"

namespace moon {

const KXAttribute* KXProperty::Attribute(const KXAttributeClass* attributeClass) const {
    if (!attributeClass) return nullptr;
    for (const KXAttribute& attribute : attributes) {
        if (attribute.type && attribute.type->IsA(*attributeClass)) return &attribute;
    }
    return nullptr;
}

KXPropertyTable KXPropertiesOf(KXPropertyTable own, const KXPropertyTable& base) {
    // Own properties come first, so a front-to-back search meets them before base properties of
    // the same name.
    own.insert(own.end(), base.begin(), base.end());
    return own;
}

}  // namespace moon

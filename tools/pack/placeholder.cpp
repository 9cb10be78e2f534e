// replaced by the plumet-pack sources

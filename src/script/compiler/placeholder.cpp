// placeholder until the compiler sources land

// placeholder, replaced by the graph implementation

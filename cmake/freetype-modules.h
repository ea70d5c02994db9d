/* The FreeType modules the Windows build keeps: the game's fonts are TrueType, drawn with light
   (automatic) hinting by the anti-aliased rasteriser. Every other font format, hinter and
   validator is left out of the executable. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
